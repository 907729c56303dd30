#!/usr/bin/env python3
"""Holds every #include "..." in src/ against the layer table: which folder may include which.

Prints one line per violation (file:line: the include, and the rule it breaks) and exits 1 when
there is any; prints a one-line summary and exits 0 otherwise.

    python3 tools/check_layers.py [src folder]
"""
import pathlib
import re
import sys

BEHAVIOURS = ("app", "host", "bridge", "ptt", "tray", "updater")
BACKENDS = ("platform/linux", "platform/windows", "platform/posix")
BASE = ("common", "platform", "kits")

# Folder -> the folders its files may include. A backend is named by its platform subfolder; the
# seam headers and the shared sources right in src/platform/ are "platform". The behaviour
# folders form a fixed order without cycles.
ALLOWED = {
    "common": ("common",),
    "platform": ("common", "platform"),
    "kits": ("common", "platform", "kits"),
    "app": BASE + ("app",),
    "host": BASE + ("app", "host"),
    "bridge": BASE + ("app", "host", "bridge"),
    "tray": BASE + ("app", "tray"),
    "updater": BASE + ("app", "host", "bridge", "updater"),
    "ptt": BASE + ("app", "bridge", "ptt"),
    "shell": BASE + BEHAVIOURS + ("shell",),
    "main": BASE + BEHAVIOURS + ("shell", "main"),
}
for backend in BACKENDS:
    # A backend implements the kits and the seam; what it needs from a behaviour is a kits/ type.
    ALLOWED[backend] = BASE + (backend,)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(relative: str) -> str:
    """The layer a path under src/ belongs to: a backend folder, else its first folder."""
    for backend in BACKENDS:
        if relative.startswith(backend + "/"):
            return backend
    return relative.split("/", 1)[0]


def violations(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        layer = folder_of(relative)
        allowed = ALLOWED.get(layer)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match or "/" not in match.group(1):
                continue  # a file beside the includer, or a generated one
            target = folder_of(match.group(1))
            if allowed is None:
                yield f"src/{relative}:{number}: {match.group(1)}: src/{layer}/ is not in the layer table"
            elif target in ALLOWED and target not in allowed:
                yield (f"src/{relative}:{number}: {match.group(1)}: src/{layer}/ may include only "
                       + ", ".join(f"{name}/" for name in allowed))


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
