"""Holds every file under a source folder to the layers: what it includes must be of its own
folder, of a folder its library links, or a resource header.

check_layers.py SOURCE_FOLDER FOLDER=USED,USED... ...

Each FOLDER=USED argument is a row of the table in src/CMakeLists.txt: the folders whose
libraries FOLDER's library links, so whose headers its files may include, and through them
the folders those link. A folder without a row uses none. The headers of res (the resource
ids) and the headers generated from res/*.h.in (the version header) may be included from
anywhere. Prints each offending include as FILE:LINE and exits 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(rows):
    table = {}
    for row in rows:
        folder, equals, used = row.partition("=")
        if not equals or folder in table:
            sys.exit(f"layers: {row!r}: each row is FOLDER=USED,USED..., one for each folder")
        table[folder] = {name for name in used.split(",") if name}
    return table


def reachable(table, folder):
    """The folders `folder` uses, directly or through the folders it uses."""
    found, pending = set(), list(table.get(folder, ()))
    while pending:
        name = pending.pop()
        if name not in found:
            found.add(name)
            pending.extend(table.get(name, ()))
    return found


def main(source, rows):
    table = read_table(rows)
    folders = {name for name in os.listdir(source) if os.path.isdir(os.path.join(source, name))}
    folders |= table.keys()
    problems = []
    for folder in sorted(table):
        if folder in reachable(table, folder):
            problems.append(f"table: {folder} uses itself through the folders it uses")
    generated = set()
    if os.path.isdir(os.path.join(source, "res")):
        generated = {name[:-3] for name in os.listdir(os.path.join(source, "res"))
                     if name.endswith(".h.in")}

    checked = 0
    for root, dirs, files in os.walk(source):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            relative = os.path.relpath(path, source).replace(os.sep, "/")
            if "/" not in relative:
                continue  # the source folder's own build file
            own = relative.split("/")[0]
            allowed = reachable(table, own) | {own, "res"}
            with open(path, encoding="latin-1") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quoted, header = match.group(1) == '"', match.group(2)
                    top = header.split("/")[0] if "/" in header else None
                    if top is None:
                        # A quoted name alone is found beside the file, or generated.
                        if not quoted:
                            continue
                        checked += 1
                        if not os.path.isfile(os.path.join(root, header)) and header not in generated:
                            problems.append(f"{relative}:{number}: {own} includes {header}, which is "
                                            f"neither beside it nor a generated header")
                        continue
                    if top not in folders:
                        continue  # a system or library header
                    checked += 1
                    if top not in allowed:
                        problems.append(f"{relative}:{number}: {own} includes {header}, but its "
                                        f"library does not link {top}")
    if checked == 0:
        problems.append(f"{source}: no include of ours found, so nothing was checked")
    for problem in problems:
        print(problem)
    print(f"layers: {checked} includes checked, {len(problems)} offending")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
