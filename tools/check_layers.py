#!/usr/bin/env python3
"""Holds every #include in src/ against the layer table: which folder may include which.

Every include form counts: "x/y.h" and <x/y.h> (every target's include folder is src/), and a
relative "../x/y.h", resolved against the including file's folder as the compiler does. An include
that resolves into src/ but names a folder the table does not know, or that climbs out of src/, is
a violation too.

Prints one line per violation (file:line: the include, and the rule it breaks) and exits 1 when
there is any; prints a one-line summary and exits 0 otherwise.

    python3 tools/check_layers.py [src folder]
"""
import pathlib
import posixpath
import re
import sys

# The client's own state and start: state files, log, command line, package marker, single
# instance, registration with the desktop. Then what the window shows: server address, window
# placement, the client's pages, the view's configuration. Each may include those before it.
RUN = ("state", "log", "command_line", "package", "instance", "registration")
WINDOW = ("server", "placement", "pages", "view")
BEHAVIOURS = RUN + WINDOW + ("bridge", "ptt", "tray", "updater")
BACKENDS = ("platform/linux", "platform/windows")
BASE = ("common", "platform", "kits")

# Folder -> the folders its files may include. A backend is named by its platform subfolder; the
# seam headers and the shared sources right in src/platform/ are "platform". The behaviour
# folders form a fixed order without cycles.
ALLOWED = {
    "common": ("common",),
    "platform": ("common", "platform"),
    "kits": ("common", "platform", "kits"),
    **{folder: BASE + RUN[:i + 1] for i, folder in enumerate(RUN)},
    **{folder: BASE + RUN + WINDOW[:i + 1] for i, folder in enumerate(WINDOW)},
    "bridge": BASE + RUN + WINDOW + ("bridge",),
    "tray": BASE + RUN + ("tray",),
    "updater": BASE + RUN + WINDOW + ("bridge", "updater"),
    "ptt": BASE + RUN + ("bridge", "ptt"),
    "shell": BASE + BEHAVIOURS + ("shell",),
    "main": BASE + BEHAVIOURS + ("shell", "main"),
}
for backend in BACKENDS:
    # A backend implements the kits and the seam; what it needs from a behaviour is a kits/ type.
    ALLOWED[backend] = BASE + (backend,)

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
OUTSIDE = "outside"


def folder_of(relative: str) -> str:
    """The layer a path under src/ belongs to: its platform subfolder when it is in one, else its
    first folder (a file right in platform/ is "platform")."""
    parts = relative.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def resolve(src: pathlib.Path, includer: str, include: str, quoted: bool):
    """The src/-relative path an include names, OUTSIDE when it climbs out of src/, or None for a
    system header, a generated one or a file beside the includer."""
    if quoted:
        beside = posixpath.normpath(posixpath.join(posixpath.dirname(includer), include))
        if include.startswith(("./", "../")) or (src / beside).is_file():
            return OUTSIDE if beside == ".." or beside.startswith("../") else beside
    if "/" not in include:
        return None
    first = include.split("/", 1)[0]
    if quoted or first in ALLOWED or first == "platform" or (src / first).is_dir():
        return posixpath.normpath(include)
    return None  # <gtk/gtk.h>, <sys/types.h>: not under src/


def violations(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        layer = folder_of(relative)
        allowed = ALLOWED.get(layer)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            include = match.group(1) or match.group(2)
            target = resolve(src, relative, include, quoted=match.group(1) is not None)
            if target is None or folder_of(target) == layer and target != OUTSIDE:
                continue
            where = f"src/{relative}:{number}: {include}"
            if allowed is None:
                yield f"{where}: src/{layer}/ is not in the layer table"
            elif target == OUTSIDE:
                yield f"{where}: reaches outside src/"
            elif folder_of(target) not in ALLOWED:
                yield f"{where}: src/{folder_of(target)}/ is not in the layer table"
            elif folder_of(target) not in allowed:
                yield f"{where}: src/{layer}/ may include only " + ", ".join(f"{name}/" for name in allowed)


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    found = list(violations(src))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) break the layer table")
        return 1
    print(f"layers: every include in {src} keeps to the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
