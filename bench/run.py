"""Measures the updater against its floors and peers and prints one Markdown table.

A floor does the figure's work with the platform calls the updater is built on and nothing
else; a peer (a program that only starts, curl, xmllint) shows what the platform's own
service costs next to another implementation, and is a diagnostic.

    run.py BUILD_DIR

Runs inside a Wine session (WINEPREFIX set, wineserver running); everything it makes
goes to BUILD_DIR/bench-work. Each figure is a median of several runs, taken in the
same loop as its peer, one after the other, so that both see the same machine load.
"""

import collections
import datetime
import glob
import os
import resource
import statistics
import subprocess
import sys
import time

PRODUCTS = 1000
MANIFEST_URLS = 50
DOWNLOAD_BYTES = 256 * 1024 * 1024
MANIFEST_ENTRIES = 5000
THEMED_ENTRIES = 10000
RUNS = 7
SLOW_RUNS = 5
# A 256 MB download's rate moves by several percent from one run to the next on a shared
# machine: more rounds, so that the median tells a real 5 % from the machine's moods.
DOWNLOAD_RUNS = 9
BREAKDOWN_RUNS = 3
# A program that hangs (a crash under Wine waits in its debugger) ends the bench instead
# of stalling it.
TIMEOUT_SECONDS = 300
REG_IMPORT_TRIES = 3
REG_IMPORT_PAUSE_SECONDS = 2
DAY_MS = 86400000
MB = 1024 * 1024
BENCH_PUBLISHER = "Updater Bench Publisher"

build = os.path.abspath(sys.argv[1])
work = os.path.join(build, "bench-work")
site = os.path.join(work, "site")
updater = os.path.join(build, "src", "updater.exe")


def bench_program(name):
    return os.path.join(build, "bench", name + ".exe")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def output(command):
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          timeout=TIMEOUT_SECONDS)


# --- what a run costs: wall time, and CPU time of the program and of the wineserver -----

# Seconds: the wall time of a run; the CPU time of the program's processes (the wine
# process that runs the program, and the native programs' own); and the CPU time the
# wineserver spent during the run, on the program's requests and anything else it served
# meanwhile (the server is this bench's own, for this prefix).
Cost = collections.namedtuple("Cost", "wall program server")


def cpu(cost):
    return cost.program + cost.server


def find_wineserver():
    prefix = os.environ["WINEPREFIX"]
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() in f.read().split(b"\0"):
                    return int(pid)
        except OSError:
            continue
    sys.exit(f"no wineserver runs for {prefix}")


WINESERVER = find_wineserver()
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def server_seconds():
    with open(f"/proc/{WINESERVER}/stat") as f:
        # The fields after the command's closing parenthesis; utime and stime are the
        # stat file's 14th and 15th.
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def children_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def measured(command):
    """Runs the command; its output and its Cost."""
    program, server = children_seconds(), server_seconds()
    start = time.perf_counter()
    result = subprocess.run(command, check=True, capture_output=True, text=True,
                            timeout=TIMEOUT_SECONDS)
    wall = time.perf_counter() - start
    return result.stdout, Cost(wall, children_seconds() - program, server_seconds() - server)


def timed(command):
    return measured(command)[1]


def median_cost(costs):
    return Cost(*(statistics.median(values) for values in zip(*costs)))


def wine_temp_folder():
    temp = output(["wine", "cmd", "/c", "echo %TEMP%"]).stdout.strip()
    return output(["winepath", "-u", temp]).stdout.strip()


class Server:
    """The loopback server, a process of its own, stopped by its process id."""

    def __init__(self):
        self.log = os.path.join(work, "requests.log")
        port_file = os.path.join(work, "server.port")
        for path in (self.log, port_file):
            if os.path.exists(path):
                os.remove(path)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "server.py")
        self.process = subprocess.Popen([sys.executable, script, site, port_file, self.log])
        for _ in range(100):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        self.base = f"http://127.0.0.1:{self.port}"

    def requests(self):
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as f:
            return sum(1 for _ in f)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


# --- the registry -----------------------------------------------------------------------

def local_filetime_hex():
    # GetLocalTime's clock as a FILETIME: 100-ns units since 1601, little-endian bytes.
    delta = datetime.datetime.now() - datetime.datetime(1601, 1, 1)
    ticks = (delta.days * 86400 + delta.seconds) * 10**7 + delta.microseconds * 10
    return ",".join(f"{b:02x}" for b in ticks.to_bytes(8, "little"))


def write_reg(path, urls, last_update, publisher=None):
    """A REGEDIT4 file that replaces the whole maker key: no Interval (so one day), and
    one product per URL at version 1.0, checked at last_update when that is given; with a
    publisher, every product takes only manifests that publisher signed."""
    lines = ["REGEDIT4", "", r"[-HKEY_CURRENT_USER\software\Quorvane]", ""]
    lines += [r"[HKEY_CURRENT_USER\software\Quorvane]", ""]
    for index, url in enumerate(urls):
        lines.append(rf"[HKEY_CURRENT_USER\software\Quorvane\Product{index:04d}]")
        lines.append('"CurrentVersion"="1.0"')
        lines.append(f'"UpdateURL"="{url}"')
        if last_update:
            lines.append(f'"LastUpdate"=hex:{last_update}')
        if publisher:
            lines.append('"SignedManifest"=dword:00000001')
            lines.append(f'"Publisher"="{publisher}"')
        lines.append("")
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def import_reg(path):
    """Imports the file, trying again after a short pause: regedit has ended with 1 once for
    no reason it showed. The file replaces the whole key, so a second import is harmless."""
    for attempt in range(1, REG_IMPORT_TRIES + 1):
        result = subprocess.run(["wine", "regedit", "/S", windows_path(path)],
                                capture_output=True, text=True, timeout=TIMEOUT_SECONDS)
        if result.returncode == 0:
            return
        if attempt < REG_IMPORT_TRIES:
            time.sleep(REG_IMPORT_PAUSE_SECONDS)
    sys.exit(f"regedit could not import {path} in {REG_IMPORT_TRIES} tries: exit code "
             f"{result.returncode}, stderr: {result.stderr.strip() or '(empty)'}")


def products_with_value(name):
    listing = output(["wine", "reg", "query", r"HKCU\software\Quorvane", "/s"]).stdout
    return sum(1 for line in listing.splitlines() if line.strip().startswith(name))


def products_with_last_update():
    return products_with_value("LastUpdate")


def cycle_breakdown(reset):
    """Medians of the update cycle's steps in milliseconds, timed inside the process."""
    phases = {}
    for _ in range(BREAKDOWN_RUNS):
        reset()
        # "1000 products: com 50.2 ms, load 281.0 ms, check 950.3 ms, process 150.2 ms"
        line = output(["wine", bench_program("cycle_bench")]).stdout
        for part in line.split(":", 1)[1].split(","):
            name, value, _ = part.split()
            phases.setdefault(name, []).append(float(value))
    return {name: statistics.median(values) for name, values in phases.items()}


def check_steps(reset):
    """Medians of checking the due ones taken apart: {step: (milliseconds, calls)}."""
    runs = []
    for _ in range(BREAKDOWN_RUNS):
        reset()
        # "transfer\t812.40\t50", one line per step
        lines = output(["wine", bench_program("check_steps_bench")]).stdout.splitlines()
        runs.append({name: (float(ms), int(calls))
                     for name, ms, calls in (line.split("\t") for line in lines)})
    return {name: (statistics.median(run[name][0] for run in runs), runs[0][name][1])
            for name in runs[0]}


# --- the figures ------------------------------------------------------------------------

def idle_run(server):
    reg = os.path.join(work, "idle.reg")
    urls = [f"{server.base}/m{i % MANIFEST_URLS}.xml" for i in range(PRODUCTS)]
    write_reg(reg, urls, local_filetime_hex())
    import_reg(reg)
    for floor in ("registry_floor", "registry_com_floor"):
        read = int(output(["wine", bench_program(floor)]).stdout)
        if read != PRODUCTS:
            sys.exit(f"{floor}.exe read {read} products of {PRODUCTS}")
    before = server.requests()
    ours, registry, registry_com, start, start_user32 = [], [], [], [], []
    for _ in range(RUNS):
        registry.append(timed(["wine", bench_program("registry_floor")]))
        registry_com.append(timed(["wine", bench_program("registry_com_floor")]))
        start.append(timed(["wine", bench_program("trivial")]))
        start_user32.append(timed(["wine", bench_program("trivial_user32")]))
        ours.append(timed(["wine", updater]))
    if server.requests() != before:
        sys.exit("the idle run downloaded something: products were due")
    steps = cycle_breakdown(lambda: None)
    return (median_cost(ours), median_cost(registry), median_cost(registry_com),
            median_cost(start), median_cost(start_user32), steps)


def url_variant(base, index):
    # Three spellings of each manifest URL that lower to the same one; the server looks
    # paths up in lower case.
    manifest = index % MANIFEST_URLS
    spelling = (index // MANIFEST_URLS) % 3
    if spelling == 0:
        return f"{base}/m{manifest}.xml"
    if spelling == 1:
        return f"{base.replace('http', 'HTTP')}/m{manifest}.xml"
    return f"{base}/M{manifest}.XML"


def write_check_manifests(urls):
    # Every manifest offers each of its products the installed version.
    appids = {}
    for index, url in enumerate(urls):
        appids.setdefault(url.lower().rsplit("/", 1)[1], []).append(f"Product{index:04d}")
    for name, ids in appids.items():
        with open(os.path.join(site, name), "w") as f:
            f.write(f'<update interval="{DAY_MS}">\n')
            for appid in ids:
                f.write(
                    f'<app appid="{appid}" ver="1.0"><versioninfo><type>silent</type>'
                    f"<downloadlink>http://127.0.0.1/{appid}.exe</downloadlink>"
                    f"</versioninfo></app>\n"
                )
            f.write("</update>\n")
    return sorted({url.lower() for url in urls})


def check_run(server, temp):
    reg = os.path.join(work, "check.reg")
    urls = [url_variant(server.base, i) for i in range(PRODUCTS)]
    write_reg(reg, urls, None)
    distinct = write_check_manifests(urls)
    one_curl = ["curl", "-sf"] + [arg for url in distinct for arg in ("-o", os.devnull, url)]
    fetch_floor = ["wine", bench_program("manifest_fetch_floor"),
                   windows_path(os.path.join(temp, "manifest-fetch-floor.xml"))] + distinct
    work_floor = ["wine", bench_program("check_run_floor"),
                  windows_path(os.path.join(temp, "check-run-floor.xml"))]

    def reset():
        import_reg(reg)
        # Every run starts with an empty download folder.
        for leftover in glob.glob(os.path.join(temp, "Quorvane", "FH*")):
            os.remove(leftover)

    ours, whole, floor, curl_once, curl_each, requests = [], [], [], [], [], []
    floor_steps = []
    for _ in range(SLOW_RUNS):
        reset()
        before = server.requests()
        ours.append(timed(["wine", updater]))
        requests.append(server.requests() - before)
        checked = products_with_last_update()
        if checked != PRODUCTS:
            sys.exit(f"the check run recorded {checked} checks of {PRODUCTS} products")
        reset()
        before = server.requests()
        text, cost = measured(work_floor)
        parts = text.split()
        whole.append(cost)
        if server.requests() - before != len(distinct) or int(parts[1]) != len(distinct):
            sys.exit("check_run_floor.exe did not fetch every manifest from the server")
        floor_steps.append([float(part) for part in parts[2:]])
        before = server.requests()
        floor.append(timed(fetch_floor))
        if server.requests() - before != len(distinct):
            sys.exit("manifest_fetch_floor.exe did not fetch every manifest from the server")
        curl_once.append(timed(one_curl))
        each = [timed(["curl", "-sf", "-o", os.devnull, url]) for url in distinct]
        curl_each.append(Cost(*(sum(values) for values in zip(*each))))
    steps = cycle_breakdown(reset)
    steps["floor"] = [statistics.median(step) for step in zip(*floor_steps)]
    steps["manifests"] = check_steps(reset)
    return (median_cost(ours), median_cost(whole), median_cost(floor), median_cost(curl_once),
            median_cost(curl_each), requests, len(distinct), steps)


def make_signer():
    """A throwaway root, trusted in the bench's prefix, and a code-signing certificate under
    it, both made afresh in the bench's folder; its key never leaves it."""
    keys = os.path.join(work, "keys")
    os.makedirs(keys, exist_ok=True)
    root, signer = os.path.join(keys, "root"), os.path.join(keys, "signer")
    for name in (root, signer):
        output(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                "-quiet", "-out", name + ".key"])
    output(["openssl", "req", "-x509", "-key", root + ".key", "-days", "30", "-subj",
            "/CN=Updater Bench Root", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", root + ".pem"])
    output(["openssl", "req", "-new", "-key", signer + ".key", "-subj",
            f"/CN={BENCH_PUBLISHER}", "-out", signer + ".csr"])
    extensions = os.path.join(keys, "signer.ext")
    with open(extensions, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    output(["openssl", "x509", "-req", "-in", signer + ".csr", "-CA", root + ".pem", "-CAkey",
            root + ".key", "-CAcreateserial", "-days", "30", "-extfile", extensions,
            "-out", signer + ".pem"])
    output(["openssl", "x509", "-in", root + ".pem", "-outform", "DER", "-out", root + ".cer"])
    if subprocess.run(["wine", bench_program("bench_trust_root"),
                       windows_path(root + ".cer")]).returncode != 0:
        sys.exit("bench_trust_root.exe could not trust the bench's root")
    return signer


def sign_manifests(signer, names):
    """Signs each manifest of the site as a maker does: a detached signature beside it."""
    for name in names:
        manifest = os.path.join(site, name)
        output(["openssl", "cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER",
                "-in", manifest, "-signer", signer + ".pem", "-inkey", signer + ".key",
                "-out", manifest + ".p7s"])


def signed_check_run(server, temp):
    """The check run again with every product taking only manifests its publisher signed."""
    reg = os.path.join(work, "check-signed.reg")
    urls = [url_variant(server.base, i) for i in range(PRODUCTS)]
    write_reg(reg, urls, None, BENCH_PUBLISHER)
    distinct = write_check_manifests(urls)
    sign_manifests(make_signer(), {url.rsplit("/", 1)[1] for url in distinct})
    work_floor = ["wine", bench_program("check_run_floor"),
                  windows_path(os.path.join(temp, "check-run-floor.xml")), "--signed"]

    def reset():
        import_reg(reg)
        for leftover in glob.glob(os.path.join(temp, "Quorvane", "FH*")):
            os.remove(leftover)

    ours, floor, requests, floor_steps = [], [], [], []
    for round_index in range(SLOW_RUNS):
        def with_updater():
            reset()
            before = server.requests()
            ours.append(timed(["wine", updater]))
            requests.append(server.requests() - before)
            for name in ("LastUpdate", "ManifestSigned"):
                if products_with_value(name) != PRODUCTS:
                    sys.exit(f"the signed check run wrote {name} for {products_with_value(name)}"
                             f" of {PRODUCTS} products")

        def with_floor():
            reset()
            before = server.requests()
            text, cost = measured(work_floor)
            floor.append(cost)
            floor_steps.append([float(part) for part in text.split()[2:]])
            if server.requests() - before != 2 * len(distinct) or int(text.split()[1]) != len(
                    distinct):
                sys.exit("check_run_floor.exe --signed did not fetch every manifest and "
                         "signature from the server")

        in_turn(round_index, [with_updater, with_floor])
    steps = {"floor": [statistics.median(step) for step in zip(*floor_steps)],
             "manifests": check_steps(reset)}
    return median_cost(ours), median_cost(floor), requests, 2 * len(distinct), steps


def throughput(command):
    """The rate of the transfer alone, and the Cost of the whole program."""
    text, cost = measured(command)
    seconds, size = text.split()
    if int(size) != DOWNLOAD_BYTES:
        sys.exit(f"{command[1]} wrote {size} bytes of {DOWNLOAD_BYTES}")
    return DOWNLOAD_BYTES / MB / float(seconds), cost


def median_rate(runs):
    return statistics.median(rate for rate, _ in runs), median_cost(cost for _, cost in runs)


def in_turn(round_index, steps):
    """Runs the steps, each a callable, starting one further along in each round: no program
    always goes first, after another's writes or at a round's start."""
    shift = round_index % len(steps)
    for step in steps[shift:] + steps[:shift]:
        step()


def download(server, temp):
    big = os.path.join(site, "big.bin")
    with open(big, "wb") as f:
        f.truncate(DOWNLOAD_BYTES)
    url = f"{server.base}/big.bin"
    copy = os.path.join(work, "curl-big.bin")
    ours, same_thread, bare, peer = [], [], [], []

    def with_curl():
        seconds, cost = measured(["curl", "-sf", "-o", copy, "-w", "%{time_total}", url])
        peer.append((DOWNLOAD_BYTES / MB / float(seconds), cost))
        os.remove(copy)

    try:
        for round_index in range(DOWNLOAD_RUNS):
            in_turn(round_index, [
                lambda: ours.append(throughput(["wine", bench_program("download_bench"), url])),
                lambda: same_thread.append(throughput(
                    ["wine", bench_program("download_bench"), url, "--calling-thread"])),
                lambda: bare.append(throughput(
                    ["wine", bench_program("urlmon_bench"), url,
                     windows_path(os.path.join(temp, "urlmon-big.bin"))])),
                with_curl,
            ])
    finally:
        os.remove(big)
    return median_rate(ours), median_rate(same_thread), median_rate(bare), median_rate(peer)


def write_big_manifest(path):
    with open(path, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<update interval="{DAY_MS}">\n')
        for i in range(MANIFEST_ENTRIES):
            f.write(
                f'  <app appid="Application{i:05d}" ver="{1 + i % 9}.{i % 100}.{i % 7}">\n'
                f"    <versioninfo>\n"
                f"      <type>silent</type>\n"
                f"      <downloadlink>http://downloads.example/{i:05d}/setup.exe</downloadlink>\n"
                f"      <parameters>/quiet /norestart</parameters>\n"
                f"      <exitcode>0</exitcode>\n"
                f"    </versioninfo>\n"
                f"  </app>\n"
            )
        f.write("</update>\n")


def manifest_reading():
    path = os.path.join(work, "manifest-5000.xml")
    write_big_manifest(path)
    ours, floor, parse_alone, peer, before, peak = [], [], [], [], [], []
    costs = {"ours": [], "floor": [], "peer": []}

    def with_load():
        text, cost = measured(["wine", bench_program("manifest_bench"), windows_path(path)])
        milliseconds, entries, start_set, peak_set = text.split()
        if int(entries) != MANIFEST_ENTRIES:
            sys.exit(f"Load read {entries} entries of {MANIFEST_ENTRIES}")
        ours.append(float(milliseconds))
        costs["ours"].append(cost)
        before.append(int(start_set))
        peak.append(int(peak_set))

    def with_floor():
        text, cost = measured(["wine", bench_program("manifest_parse_floor"), windows_path(path)])
        created_and_parsed, parsed, apps = text.split()
        if int(apps) != MANIFEST_ENTRIES:
            sys.exit(f"loadXML parsed {apps} app elements of {MANIFEST_ENTRIES}")
        floor.append(float(created_and_parsed))
        costs["floor"].append(cost)
        parse_alone.append(float(parsed))

    def with_xmllint():
        program = children_seconds()
        timing = output(["xmllint", "--noout", "--timing", path]).stderr
        costs["peer"].append(Cost(0.0, children_seconds() - program, 0.0))
        parse = next(line for line in timing.splitlines() if line.startswith("Parsing took"))
        peer.append(float(parse.split()[2]))

    for round_index in range(RUNS):
        in_turn(round_index, [with_load, with_floor, with_xmllint])
    return (statistics.median(ours), statistics.median(floor), statistics.median(parse_alone),
            statistics.median(peer), statistics.median(before), statistics.median(peak),
            os.path.getsize(path), {name: median_cost(runs) for name, runs in costs.items()})


def write_offer_manifest(path, theme):
    # theme None: no theme element; "": an empty one, which names no theme.
    with open(path, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<update interval="{DAY_MS}">\n')
        for i in range(THEMED_ENTRIES):
            name = None if theme is None else (theme if i % 2 == 0 else theme.upper())
            theme_line = "" if name is None else f"      <theme>{name}</theme>\n"
            f.write(
                f'  <app appid="Application{i:05d}" ver="2.{i % 100}">\n'
                f"    <versioninfo>\n"
                f"      <type>link</type>\n"
                f"      <downloadpage>https://www.example/{i:05d}/</downloadpage>\n"
                f"      <title>Application {i} 2.{i % 100}</title>\n"
                f"      <message>A new version is ready.</message>\n"
                f"{theme_line}"
                f"    </versioninfo>\n"
                f"  </app>\n"
            )
        f.write("</update>\n")


def themed_manifest_reading():
    # The same offers with the demo theme named in every entry (in two letter cases), with an
    # empty theme element (no theme, the same document otherwise), and without the element,
    # each read as a run does, and each entry's theme got from the run's cache as its offer is.
    themed = os.path.join(work, "manifest-themed.xml")
    empty = os.path.join(work, "manifest-empty-theme.xml")
    plain = os.path.join(work, "manifest-plain.xml")
    write_offer_manifest(themed, "demo")
    write_offer_manifest(empty, "")
    write_offer_manifest(plain, None)
    times = {themed: [], empty: [], plain: []}
    costs = {themed: [], empty: [], plain: []}

    def reading(path):
        def read():
            text, cost = measured(["wine", bench_program("manifest_bench"), windows_path(path),
                                   "--themes"])
            milliseconds, entries, _, _ = text.split()
            if int(entries) != THEMED_ENTRIES:
                sys.exit(f"Load read {entries} entries of {THEMED_ENTRIES}")
            times[path].append(float(milliseconds))
            costs[path].append(cost)
        return read

    for round_index in range(RUNS):
        in_turn(round_index, [reading(path) for path in (themed, empty, plain)])
    return [(statistics.median(times[path]), median_cost(costs[path]))
            for path in (themed, empty, plain)]


# --- the table --------------------------------------------------------------------------

def verdict(met):
    return "yes" if met else "**no**"


def steps_text(steps):
    return (f"joining COM {steps['com']:.0f} ms, reading the products {steps['load']:.0f} ms, "
            f"checking the due ones {steps['check']:.0f} ms, recording the checks "
            f"{steps['process']:.0f} ms")


def hold_desktop():
    holder = subprocess.Popen(["wine", bench_program("desktop_hold")], stdout=subprocess.PIPE,
                              text=True)
    if holder.stdout.readline().strip() != "ready":
        sys.exit("desktop_hold.exe could not open its window")
    return holder


class Table:
    """The rows of the table, each figure beside its CPU time, and the goals' verdicts."""

    def __init__(self):
        self.rows = []
        self.failed = []

    def add(self, figure, ours, floor, floor_name, ours_cost, floor_cost, digits=3, goal=None,
            rate=False, cpu_goal=True):
        """A figure against its floor or peer. A goal ("≤", 1.2) bounds the ratio; for a
        rate (rate=True) the ratio is ours over the floor's, and the CPU ratio the floor's
        CPU time over ours, so that both read alike. cpu_goal=False: the CPU times are of
        whole programs whose timed parts differ, and only the wall figure is judged."""
        ratio = ours / floor
        cpu_ratio = (cpu(floor_cost) / cpu(ours_cost) if rate else
                     cpu(ours_cost) / cpu(floor_cost)) if cpu(ours_cost) and cpu(floor_cost) else 0
        met = ""
        goal_text = "diagnostic"
        if goal:
            sign, bound = goal
            goal_text = f"{sign} {bound}x"

            def holds(value):
                return value >= bound if sign == "≥" else value <= bound

            misses = [] if holds(ratio) else ["wall"]
            if cpu_goal and not holds(cpu_ratio):
                misses.append("CPU")
            met = "yes" if not misses else "**no**: " + " and ".join(misses)
            if not cpu_goal:
                met += " (wall only)"
            if misses:
                self.failed.append(f"{figure}: {' and '.join(misses)} "
                                   f"({ratio:.2f}x wall, {cpu_ratio:.2f}x CPU; goal {goal_text})")
        self.rows.append((figure, f"{ours:.{digits}f}", f"{floor:.{digits}f} {floor_name}",
                          f"{ratio:.2f}x", cost_text(ours_cost), cost_text(floor_cost),
                          f"{cpu_ratio:.2f}x" if cpu_ratio else "", goal_text, met))

    def plain(self, *cells):
        self.rows.append(cells)

    def print(self):
        print("| Figure | Updater | Floor or peer | Ratio | Updater CPU (s) | Floor or peer "
              "CPU (s) | CPU ratio | Goal | Met |")
        print("|---|---|---|---|---|---|---|---|---|")
        for row in self.rows:
            print("| " + " | ".join(row) + " |")


def cost_text(cost):
    return f"{cost.program:.2f} + {cost.server:.2f}"


def steps_table(steps, floor, manifests):
    """Checking the due ones, step by step, beside check_run_floor.exe's matching steps."""
    floor_steps = dict(zip(("transfer", "file open and read", "decode", "parse", "file delete",
                            "cache removal after", "signature decode and chain"), floor[3:]))
    check = steps.pop("check")[0]
    recording, _ = steps.pop("recording")
    recording_log, recording_lines = steps.pop("recording log writes")
    print("| Checking the due ones, per step | Updater (ms) | Calls | Per manifest (ms) | "
          "check_run_floor.exe (ms) |")
    print("|---|---|---|---|---|")
    for name, (milliseconds, calls) in steps.items():
        theirs = floor_steps.get(name)
        print(f"| {name} | {milliseconds:.1f} | {calls} | {milliseconds / manifests:.2f} | "
              f"{'' if theirs is None else f'{theirs:.1f}'} |")
    rest = check - sum(milliseconds for milliseconds, _ in steps.values())
    print(f"| the rest: due checks, lookups, the log's lines made | {rest:.1f} |  | "
          f"{rest / manifests:.2f} |  |")
    print(f"| whole check (check_steps_bench.exe) | {check:.1f} |  | {check / manifests:.2f} | "
          f"{floor[1]:.1f} (the manifests) |")
    print()
    print(f"Recording the checks: {recording:.1f} ms, of which the log's {recording_lines} "
          f"writes {recording_log:.1f} ms; check_run_floor.exe writes the checks in "
          f"{floor[2]:.1f} ms and writes no log.")


def main():
    os.makedirs(site, exist_ok=True)
    temp = wine_temp_folder()
    desktop = hold_desktop()
    try:
        server = Server()
        try:
            idle, registry, registry_com, start, start_user32, idle_steps = idle_run(server)
            (check, check_floor, fetch, curl_once, curl_each, requests, distinct,
             check_steps) = check_run(server, temp)
            (signed, signed_floor, signed_requests, signed_distinct,
             signed_steps) = signed_check_run(server, temp)
            ours_mbps, same_thread_mbps, bare_mbps, curl_mbps = download(server, temp)
            (load, parse_floor, parse_alone, xmllint, start_set, peak_set,
             manifest_size, manifest_costs) = manifest_reading()
            themed, empty_theme, plain = themed_manifest_reading()
        finally:
            server.stop()
    finally:
        desktop.terminate()
        desktop.wait(timeout=10)

    # Each figure against its floor first, with a goal; then its peers, as diagnostics.
    table = Table()
    table.add("Idle run: 1,000 products, none due (s)", idle.wall, registry.wall,
              "registry_floor.exe", idle, registry, goal=("≤", 1.3))
    table.add("Idle run, against the same reads after joining COM (s)", idle.wall,
              registry_com.wall, "registry_com_floor.exe", idle, registry_com)
    table.add("Idle run, against a program that only starts (s)", idle.wall, start.wall,
              "trivial.exe", idle, start)
    table.add("Idle run, against a start that imports user32 (s)", idle.wall, start_user32.wall,
              "trivial_user32.exe", idle, start_user32)
    table.plain("Check run: manifest requests, 1,000 due products", ", ".join(map(str, requests)),
                f"{distinct} distinct lower-cased URLs", "", "", "", "", "equal",
                "yes" if all(r == distinct for r in requests) else "**no**")
    if not all(r == distinct for r in requests):
        table.failed.append("Check run: a manifest was requested more than once")
    table.add("Check run: 1,000 due products, 50 manifests (s)", check.wall, check_floor.wall,
              "check_run_floor.exe", check, check_floor, goal=("≤", 1.2))
    table.plain("Signed check run: manifest and signature requests",
                ", ".join(map(str, signed_requests)),
                f"{signed_distinct} (each distinct URL and its signature once)", "", "", "", "",
                "equal", verdict(all(r == signed_distinct for r in signed_requests)))
    if not all(r == signed_distinct for r in signed_requests):
        table.failed.append("Signed check run: a manifest or signature was requested more "
                            "than once, or not at all")
    table.add("Check run: 1,000 due products, 50 signed manifests (s)", signed.wall,
              signed_floor.wall, "check_run_floor.exe --signed", signed, signed_floor,
              goal=("≤", 1.2))
    table.add("Check run, against the manifest downloads alone (s)", check.wall, fetch.wall,
              "manifest_fetch_floor.exe", check, fetch)
    table.add("Check run, against one curl, URLs in turn (s)", check.wall, curl_once.wall,
              "one curl", check, curl_once)
    table.add("Check run, against one curl per URL (s)", check.wall, curl_each.wall,
              "curl per URL, in turn", check, curl_each)
    ours_rate, ours_cost = ours_mbps
    table.add("Download of 256 MB, CDownloader on its transfer thread (MB/s)", ours_rate,
              bare_mbps[0], "urlmon_bench.exe", ours_cost, bare_mbps[1], digits=0,
              goal=("≥", 0.95), rate=True)
    table.add("Download of 256 MB, against the same transfer on the calling thread (MB/s)",
              ours_rate, same_thread_mbps[0], "download_bench.exe --calling-thread", ours_cost,
              same_thread_mbps[1], digits=0, goal=("≥", 0.95), rate=True)
    table.add("Download of 256 MB, against curl -o (MB/s)", ours_rate, curl_mbps[0], "curl -o",
              ours_cost, curl_mbps[1], digits=0, rate=True)
    table.add("Manifest of 5,000 entries: CUpdateManifest::Load (ms)", load, parse_floor,
              "manifest_parse_floor.exe", manifest_costs["ours"], manifest_costs["floor"],
              digits=1, goal=("≤", 1.5), cpu_goal=False)
    table.add("Manifest of 5,000 entries, against xmllint's parse (ms)", load, xmllint,
              "xmllint parse", manifest_costs["ours"], manifest_costs["peer"], digits=1)
    table.plain("Manifest of 5,000 entries: peak working set (MB)", f"{peak_set / MB:.1f}",
                f"{start_set / MB:.1f} before Load", "", "", "", "", "", "")
    table.add("Manifest of 10,000 offers naming a theme: reading and themes (ms)", themed[0],
              empty_theme[0], "the same naming none", themed[1], empty_theme[1], digits=1,
              goal=("≤", 1.2))
    table.add("Manifest of 10,000 offers naming a theme, against no theme element (ms)",
              themed[0], plain[0], "without the element", themed[1], plain[1], digits=1)
    table.print()
    print()
    if table.failed:
        print("Goals not met:")
        for failure in table.failed:
            print(f"- {failure}")
    else:
        print("Every goal is met, on wall time and on CPU time.")
    print()
    print(f"- Medians of {RUNS} runs ({SLOW_RUNS} for the check run, {DOWNLOAD_RUNS} for the "
          "download), "
          "each run next to its floor's and peers' (the downloads and the manifest readings in an "
          "order that moves on by one each round). Run times are whole processes started "
          "with `wine` under one persistent wineserver, curl's included; curl runs natively. "
          "Wine's desktop process is kept running throughout (desktop_hold.exe), as Windows' "
          "always is.")
    print("- CPU times are the program's (user and system time of the process `wine` runs it "
          "in, or of curl and xmllint) + the wineserver's during the run (which serves every "
          "registry, file and window call of a Windows program, and anything else of this "
          "prefix meanwhile), in seconds, for the whole program, also where the figure is "
          "timed inside it. A goal holds when both the wall ratio and the CPU ratio meet it; "
          "for rates the CPU ratio is the floor's CPU time over ours, so that it reads like "
          "the rate's. The manifest Load row is judged on wall time only: its two programs "
          "time different parts of their runs.")
    print("- Floors use the platform calls the updater is built on and nothing else: the "
          "registry reads of the 1,000 products (registry_floor.exe; registry_com_floor.exe "
          "joins COM first, as a run does for its first due product); the check run's whole "
          "work: the 1,000 products read, the 50 manifests fetched with a plain blocking "
          "URLDownloadToFileW each and loaded into the DOM document, the 1,000 check times "
          "written, each key opened in one call (check_run_floor.exe), and the 50 downloads "
          "alone (manifest_fetch_floor.exe); the signed check run's whole work, each manifest's "
          "detached signature fetched too, decoded over the manifest with CryptMsgOpenToDecode "
          "and CryptMsgUpdate, its digest, attributes and signer read with CryptMsgGetParam, "
          "its signature verified and the signer's chain built with CertGetCertificateChain, "
          "once per manifest (check_run_floor.exe --signed); the 256 MB file with one plain URLDownloadToFileW "
          "and its cached copy removed (urlmon_bench.exe); the decoded manifest text given to a new DOM document's "
          "loadXML (manifest_parse_floor.exe).")
    read, fetch_and_load, write = check_steps["floor"][:3]
    print(f"- Inside the idle run: {steps_text(idle_steps)}. Inside the check run: "
          f"{steps_text(check_steps)} (cycle_bench.exe, median of {BREAKDOWN_RUNS}). Inside "
          f"check_run_floor.exe: reading the products {read:.0f} ms, the manifests "
          f"{fetch_and_load:.0f} ms, writing the checks {write:.0f} ms.")
    print("- Download rates are the transfer alone: the downloader's construction, the "
          "bare URLDownloadToFileW call and the removal of its cached copy (which the "
          "downloader makes too), curl's time_total.")
    print(f"- Manifest reading ({manifest_size / MB:.1f} MB) is timed in-process on every "
          "side: one Load (file read, decoding, parse, entries); the floor's document "
          f"creation and loadXML (loadXML alone {parse_alone:.1f} ms); xmllint --timing's "
          "\"Parsing took\" (ms resolution).")
    print()
    print(f"Checking the due ones, taken apart (check_steps_bench.exe, median of "
          f"{BREAKDOWN_RUNS}; the steps' platform calls timed on the updater's own code path), "
          f"beside check_run_floor.exe's matching steps (median of {SLOW_RUNS}):")
    print()
    steps_table(dict(check_steps["manifests"]), check_steps["floor"], distinct)
    print()
    print("The same for the signed check run, beside check_run_floor.exe --signed's steps (its "
          "transfers are the manifests' and the signatures'):")
    print()
    steps_table(dict(signed_steps["manifests"]), signed_steps["floor"], distinct)


if __name__ == "__main__":
    main()
