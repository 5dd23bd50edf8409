"""Measures the updater against its floors and peers and prints one Markdown table.

A floor does the figure's work with the platform calls the updater is built on and nothing
else; a peer (a program that only starts, curl, xmllint) shows what the platform's own
service costs next to another implementation, and is a diagnostic.

    run.py BUILD_DIR

Runs inside a Wine session (WINEPREFIX set, wineserver running); everything it makes
goes to BUILD_DIR/bench-work. Each figure is a median of several runs, taken in the
same loop as its peer, one after the other, so that both see the same machine load.
"""

import datetime
import glob
import os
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
BREAKDOWN_RUNS = 3
# A program that hangs (a crash under Wine waits in its debugger) ends the bench instead
# of stalling it.
TIMEOUT_SECONDS = 300
DAY_MS = 86400000
MB = 1024 * 1024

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


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS)
    return time.perf_counter() - start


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


def write_reg(path, urls, last_update):
    """A REGEDIT4 file that replaces the whole maker key: no Interval (so one day), and
    one product per URL at version 1.0, checked at last_update when that is given."""
    lines = ["REGEDIT4", "", r"[-HKEY_CURRENT_USER\software\Quorvane]", ""]
    lines += [r"[HKEY_CURRENT_USER\software\Quorvane]", ""]
    for index, url in enumerate(urls):
        lines.append(rf"[HKEY_CURRENT_USER\software\Quorvane\Product{index:04d}]")
        lines.append('"CurrentVersion"="1.0"')
        lines.append(f'"UpdateURL"="{url}"')
        if last_update:
            lines.append(f'"LastUpdate"=hex:{last_update}')
        lines.append("")
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def import_reg(path):
    subprocess.run(["wine", "regedit", "/S", windows_path(path)], check=True,
                   timeout=TIMEOUT_SECONDS)


def products_with_last_update():
    listing = output(["wine", "reg", "query", r"HKCU\software\Quorvane", "/s"]).stdout
    return sum(1 for line in listing.splitlines() if line.strip().startswith("LastUpdate"))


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
    return (statistics.median(ours), statistics.median(registry), statistics.median(registry_com),
            statistics.median(start), statistics.median(start_user32), steps)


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
        start = time.perf_counter()
        parts = output(work_floor).stdout.split()
        whole.append(time.perf_counter() - start)
        if server.requests() - before != len(distinct) or int(parts[1]) != len(distinct):
            sys.exit("check_run_floor.exe did not fetch every manifest from the server")
        floor_steps.append([float(part) for part in parts[2:5]])
        before = server.requests()
        floor.append(timed(fetch_floor))
        if server.requests() - before != len(distinct):
            sys.exit("manifest_fetch_floor.exe did not fetch every manifest from the server")
        curl_once.append(timed(one_curl))
        start = time.perf_counter()
        for url in distinct:
            subprocess.run(["curl", "-sf", "-o", os.devnull, url], check=True,
                           timeout=TIMEOUT_SECONDS)
        curl_each.append(time.perf_counter() - start)
    steps = cycle_breakdown(reset)
    steps["floor"] = [statistics.median(step) for step in zip(*floor_steps)]
    return (statistics.median(ours), statistics.median(whole), statistics.median(floor),
            statistics.median(curl_once), statistics.median(curl_each), requests, len(distinct),
            steps)


def throughput(command):
    seconds, size = output(command).stdout.split()
    if int(size) != DOWNLOAD_BYTES:
        sys.exit(f"{command[1]} wrote {size} bytes of {DOWNLOAD_BYTES}")
    return DOWNLOAD_BYTES / MB / float(seconds)


def download(server, temp):
    big = os.path.join(site, "big.bin")
    with open(big, "wb") as f:
        f.truncate(DOWNLOAD_BYTES)
    url = f"{server.base}/big.bin"
    copy = os.path.join(work, "curl-big.bin")
    ours, same_thread, bare, peer = [], [], [], []
    try:
        for _ in range(SLOW_RUNS):
            ours.append(throughput(["wine", bench_program("download_bench"), url]))
            same_thread.append(throughput(["wine", bench_program("download_bench"), url,
                                           "--calling-thread"]))
            bare.append(throughput(["wine", bench_program("urlmon_bench"), url,
                                    windows_path(os.path.join(temp, "urlmon-big.bin"))]))
            seconds = output(["curl", "-sf", "-o", copy, "-w", "%{time_total}", url]).stdout
            peer.append(DOWNLOAD_BYTES / MB / float(seconds))
            os.remove(copy)
    finally:
        os.remove(big)
    return (statistics.median(ours), statistics.median(same_thread), statistics.median(bare),
            statistics.median(peer))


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
    for _ in range(RUNS):
        milliseconds, entries, start_set, peak_set = output(
            ["wine", bench_program("manifest_bench"), windows_path(path)]).stdout.split()
        if int(entries) != MANIFEST_ENTRIES:
            sys.exit(f"Load read {entries} entries of {MANIFEST_ENTRIES}")
        ours.append(float(milliseconds))
        before.append(int(start_set))
        peak.append(int(peak_set))
        created_and_parsed, parsed, apps = output(
            ["wine", bench_program("manifest_parse_floor"), windows_path(path)]).stdout.split()
        if int(apps) != MANIFEST_ENTRIES:
            sys.exit(f"loadXML parsed {apps} app elements of {MANIFEST_ENTRIES}")
        floor.append(float(created_and_parsed))
        parse_alone.append(float(parsed))
        timing = output(["xmllint", "--noout", "--timing", path]).stderr
        parse = next(line for line in timing.splitlines() if line.startswith("Parsing took"))
        peer.append(float(parse.split()[2]))
    return (statistics.median(ours), statistics.median(floor), statistics.median(parse_alone),
            statistics.median(peer), statistics.median(before), statistics.median(peak),
            os.path.getsize(path))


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
    ours, floor, peer = [], [], []
    for _ in range(RUNS):
        for path, times in ((themed, ours), (empty, floor), (plain, peer)):
            milliseconds, entries, _, _ = output(
                ["wine", bench_program("manifest_bench"), windows_path(path),
                 "--themes"]).stdout.split()
            if int(entries) != THEMED_ENTRIES:
                sys.exit(f"Load read {entries} entries of {THEMED_ENTRIES}")
            times.append(float(milliseconds))
    return statistics.median(ours), statistics.median(floor), statistics.median(peer)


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
            ours_mbps, same_thread_mbps, bare_mbps, curl_mbps = download(server, temp)
            (load, parse_floor, parse_alone, xmllint, start_set, peak_set,
             manifest_size) = manifest_reading()
            themed_load, empty_theme_load, plain_load = themed_manifest_reading()
        finally:
            server.stop()
    finally:
        desktop.terminate()
        desktop.wait(timeout=10)

    # Each figure against its floor first, with a goal; then its peers, as diagnostics.
    rows = [
        ("Idle run: 1,000 products, none due (s)", f"{idle:.3f}",
         f"{registry:.3f} registry_floor.exe", f"{idle / registry:.2f}x", "≤ 1.3x",
         verdict(idle <= 1.3 * registry)),
        ("Idle run, against the same reads after joining COM (s)", f"{idle:.3f}",
         f"{registry_com:.3f} registry_com_floor.exe", f"{idle / registry_com:.2f}x",
         "diagnostic", ""),
        ("Idle run, against a program that only starts (s)", f"{idle:.3f}",
         f"{start:.3f} trivial.exe", f"{idle / start:.2f}x", "diagnostic", ""),
        ("Idle run, against a start that imports user32 (s)", f"{idle:.3f}",
         f"{start_user32:.3f} trivial_user32.exe", f"{idle / start_user32:.2f}x", "diagnostic",
         ""),
        ("Check run: manifest requests, 1,000 due products", ", ".join(map(str, requests)),
         f"{distinct} distinct lower-cased URLs", "", "equal",
         verdict(all(r == distinct for r in requests))),
        ("Check run: 1,000 due products, 50 manifests (s)", f"{check:.3f}",
         f"{check_floor:.3f} check_run_floor.exe", f"{check / check_floor:.2f}x", "≤ 1.2x",
         verdict(check <= 1.2 * check_floor)),
        ("Check run, against the manifest downloads alone (s)", f"{check:.3f}",
         f"{fetch:.3f} manifest_fetch_floor.exe", f"{check / fetch:.2f}x", "diagnostic", ""),
        ("Check run, against one curl, URLs in turn (s)", f"{check:.3f}",
         f"{curl_once:.3f} one curl", f"{check / curl_once:.2f}x", "diagnostic", ""),
        ("Check run, against one curl per URL (s)", f"{check:.3f}",
         f"{curl_each:.3f} curl per URL, in turn", f"{check / curl_each:.2f}x", "diagnostic", ""),
        ("Download of 256 MB, CDownloader on its transfer thread (MB/s)", f"{ours_mbps:.0f}",
         f"{bare_mbps:.0f} urlmon_bench.exe", f"{ours_mbps / bare_mbps:.2f}x", "≥ 0.95x",
         verdict(ours_mbps >= 0.95 * bare_mbps)),
        ("Download of 256 MB, against the same transfer on the calling thread (MB/s)",
         f"{ours_mbps:.0f}", f"{same_thread_mbps:.0f} download_bench.exe --calling-thread",
         f"{ours_mbps / same_thread_mbps:.2f}x", "≥ 0.95x",
         verdict(ours_mbps >= 0.95 * same_thread_mbps)),
        ("Download of 256 MB, against curl -o (MB/s)", f"{ours_mbps:.0f}",
         f"{curl_mbps:.0f} curl -o", f"{ours_mbps / curl_mbps:.2f}x", "diagnostic", ""),
        ("Manifest of 5,000 entries: CUpdateManifest::Load (ms)", f"{load:.1f}",
         f"{parse_floor:.1f} manifest_parse_floor.exe", f"{load / parse_floor:.2f}x", "≤ 1.5x",
         verdict(load <= 1.5 * parse_floor)),
        ("Manifest of 5,000 entries, against xmllint's parse (ms)", f"{load:.1f}",
         f"{xmllint:.1f} xmllint parse", f"{load / xmllint:.2f}x", "diagnostic", ""),
        ("Manifest of 5,000 entries: peak working set (MB)", f"{peak_set / MB:.1f}",
         f"{start_set / MB:.1f} before Load", "", "", ""),
        ("Manifest of 10,000 offers naming a theme: reading and themes (ms)", f"{themed_load:.1f}",
         f"{empty_theme_load:.1f} the same naming none", f"{themed_load / empty_theme_load:.2f}x",
         "≤ 1.2x", verdict(themed_load <= 1.2 * empty_theme_load)),
        ("Manifest of 10,000 offers naming a theme, against no theme element (ms)",
         f"{themed_load:.1f}", f"{plain_load:.1f} without the element",
         f"{themed_load / plain_load:.2f}x", "diagnostic", ""),
    ]
    print("| Figure | Updater | Floor or peer | Ratio | Goal | Met |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    print(f"- Medians of {RUNS} runs ({SLOW_RUNS} for the check run and the download), "
          "each run next to its floor's and peers'. Run times are whole processes started "
          "with `wine` under one persistent wineserver, curl's included; curl runs natively. "
          "Wine's desktop process is kept running throughout (desktop_hold.exe), as Windows' "
          "always is.")
    print("- Floors use the platform calls the updater is built on and nothing else: the "
          "registry reads of the 1,000 products (registry_floor.exe; registry_com_floor.exe "
          "joins COM first, as a run does for its first due product); the check run's whole "
          "work: the 1,000 products read, the 50 manifests fetched with a plain blocking "
          "URLDownloadToFileW each and loaded into the DOM document, the 1,000 check times "
          "written, each key opened in one call (check_run_floor.exe), and the 50 downloads "
          "alone (manifest_fetch_floor.exe); the 256 MB file with one plain URLDownloadToFileW "
          "(urlmon_bench.exe); the decoded manifest text given to a new DOM document's "
          "loadXML (manifest_parse_floor.exe).")
    read, fetch_and_load, write = check_steps["floor"]
    print(f"- Inside the idle run: {steps_text(idle_steps)}. Inside the check run: "
          f"{steps_text(check_steps)} (cycle_bench.exe, median of {BREAKDOWN_RUNS}). Inside "
          f"check_run_floor.exe: reading the products {read:.0f} ms, the manifests "
          f"{fetch_and_load:.0f} ms, writing the checks {write:.0f} ms.")
    print("- Download rates are the transfer alone: the downloader's construction, the "
          "bare URLDownloadToFileW call, curl's time_total.")
    print(f"- Manifest reading ({manifest_size / MB:.1f} MB) is timed in-process on every "
          "side: one Load (file read, decoding, parse, entries); the floor's document "
          f"creation and loadXML (loadXML alone {parse_alone:.1f} ms); xmllint --timing's "
          "\"Parsing took\" (ms resolution).")

if __name__ == "__main__":
    main()
