#!/usr/bin/env python3
"""Sizes of what a person downloads: the stripped Linux executable (and desktop module, when it is
a file), the stripped tavi.exe, the Debian package, the portable zip and the installer, each made
by the release tools from the given build folders.

usage: sizes.py <linux build folder> [<windows build folder>]

The Windows packages are made from a test release (no WebView2 SDK here), which leaves
WebView2Loader.dll out of the zip and the installer; a real release adds the SDK's x64 loader,
compressed, to each.
"""

import pathlib
import subprocess
import sys
import tempfile

TOOLS = pathlib.Path(__file__).resolve().parent.parent / "tools"
sys.path.insert(0, str(TOOLS))

from tavi_release import strip  # noqa: E402
from tavi_release.build_tree import read_build_tree  # noqa: E402
from tavi_release.deb import write_deb  # noqa: E402
from tavi_release.release import write_release  # noqa: E402
from tavi_release.windows import write_windows_packages  # noqa: E402

MINIMAL_STAND_IN = "__declspec(dllexport) long CreateCoreWebView2EnvironmentWithOptions(void) { return 0; }\n"


def report(label, path):
    size = path.stat().st_size
    print(f"{label:<34} {size:>10} bytes  {size / 1024:8.1f} KiB")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    linux = read_build_tree(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        print(f"sizes of Tavi {linux.version} (bench/sizes.py)")
        strip.strip_into(linux.objcopy, linux.binary.path, work, linux.binary.name)
        inside = "" if linux.loaders else " (module inside)"
        report(f"Linux executable{inside}, stripped", work / linux.binary.name)
        for loader in linux.loaders:
            strip.strip_into(linux.objcopy, loader.path, work, loader.name, shared_library=True)
            report(f"Linux {loader.name}, stripped", work / loader.name)
        report("Debian package", write_deb(linux, work / "deb"))
        if len(sys.argv) == 3:
            windows = read_build_tree(sys.argv[2])
            (work / "standin.c").write_text(MINIMAL_STAND_IN)
            subprocess.run(["x86_64-w64-mingw32-gcc", "-shared", "-s", "-o", "WebView2Loader.dll", "standin.c"],
                           cwd=work, check=True)
            write_release(windows, work / "release", "https://localhost:1/", test_stand_in=work / "WebView2Loader.dll")
            report("tavi.exe, stripped", work / "release" / "tavi.exe")
            package_zip, installer = write_windows_packages(work / "release", work / "packages")
            report("portable zip (without the loader)", package_zip)
            report("installer (without the loader)", installer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
