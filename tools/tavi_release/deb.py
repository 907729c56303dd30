"""The Debian package of a Linux build, made with dpkg-deb:

    /usr/lib/tavi/tavi and /usr/lib/tavi/tavi-desktop.so, stripped
    /usr/lib/tavi/package-managed   the marker that turns the self-updater's installation off
    /usr/bin/tavi -> ../lib/tavi/tavi
    /usr/share/applications/example.tavi.Tavi.desktop   launcher and x-scheme-handler/tavi
    /usr/share/icons/hicolor/<n>x<n>/apps/tavi.png      16 to 256 px, each drawn at its size
    /usr/share/icons/hicolor/scalable/apps/tavi.svg     the same picture, scalable
    /usr/share/metainfo/example.tavi.Tavi.metainfo.xml  AppStream
    /usr/share/man/man1/tavi.1.gz, /usr/share/doc/tavi/{copyright,changelog.gz}
"""

import gzip
import hashlib
import io
import os
import pathlib
import shutil
import subprocess
import tempfile

from . import icons, strip
from .moment import release_moment
from .build_tree import ReleaseError

APP_ID = "example.tavi.Tavi"
PACKAGE = "tavi"
MAINTAINER = "The Tavi developers <dev@tavi.example>"
PACKAGE_MANAGED_MARKER = "package-managed"  # src/package/package_managed.h
# What the client opens at run time rather than links (the desktop module's libraries, libcrypto,
# the transfer tool and the desktop helpers), which dpkg-shlibdeps cannot see.
RUN_TIME_DEPENDS = ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libx11-6", "libxi6", "libssl3", "curl", "xdg-utils"]
SOURCE = pathlib.Path(__file__).resolve().parents[2]
RESOURCES = SOURCE / "resources" / "linux"


def gzipped(data):
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0, filename="") as f:
        f.write(data)
    return out.getvalue()


def put(root, path, data, mode=0o644):
    target = root / path.lstrip("/")
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(data)
    target.chmod(mode)


def changelog(version, when):
    stamp = when.strftime("%a, %d %b %Y %H:%M:%S +0000")
    return (f"{PACKAGE} ({version}) unstable; urgency=medium\n\n"
            f"  * Release {version} of the Tavi desktop client.\n\n -- {MAINTAINER}  {stamp}\n").encode()


def shlib_depends(root, files):
    """dpkg-shlibdeps' view of what the linked libraries need."""
    with tempfile.TemporaryDirectory() as work:
        (pathlib.Path(work) / "debian").mkdir()
        (pathlib.Path(work) / "debian" / "control").write_text(f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: amd64\n")
        done = subprocess.run(["dpkg-shlibdeps", "-O", *map(str, files)], cwd=work, capture_output=True, text=True)
    if done.returncode != 0:
        raise ReleaseError("dpkg-shlibdeps failed: " + done.stderr.strip())
    for line in done.stdout.splitlines():
        if line.startswith("shlibs:Depends="):
            return [d.strip() for d in line.split("=", 1)[1].split(",") if d.strip()]
    return []


def control(tree, depends, installed_kib):
    return (f"Package: {PACKAGE}\nVersion: {tree.version}\nArchitecture: amd64\nMaintainer: {MAINTAINER}\n"
            f"Installed-Size: {installed_kib}\nDepends: {', '.join(depends)}\nSection: net\nPriority: optional\n"
            f"Homepage: https://tavi.example/\n"
            f"Description: desktop client of the Tavi voice and screen-sharing chat\n"
            f" Shows the chat of the chosen Tavi server in its own window, with a push-to-talk\n"
            f" key that works system-wide, a tray icon with mute, deafen and quit, and\n"
            f" tavi:// invite links that reach the running client.\n"
            f" .\n"
            f" This package is updated through the package manager; the client's own\n"
            f" updater only reports new releases.\n").encode()


def write_deb(tree, out_folder):
    """Builds tavi_<version>_amd64.deb in out_folder and gives its path."""
    if tree.system != "Linux":
        raise ReleaseError(f"a Debian package is made from a Linux build, not a {tree.system} one")
    when = release_moment()
    out_folder = pathlib.Path(out_folder)
    out_folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        root = pathlib.Path(work) / "root"
        lib = root / "usr/lib/tavi"
        lib.mkdir(parents=True)
        with tempfile.TemporaryDirectory() as scratch:
            strip.strip_into(tree.objcopy, tree.binary.path, scratch, tree.binary.name)
            shutil.copy2(pathlib.Path(scratch) / tree.binary.name, lib / tree.binary.name)
            for loader in tree.loaders:
                strip.strip_into(tree.objcopy, loader.path, scratch, loader.name, shared_library=True)
                shutil.copyfile(pathlib.Path(scratch) / loader.name, lib / loader.name)
        (lib / tree.binary.name).chmod(0o755)
        for loader in tree.loaders:
            (lib / loader.name).chmod(0o644)
        put(root, f"/usr/lib/tavi/{PACKAGE_MANAGED_MARKER}",
            b"This copy of Tavi belongs to the tavi package: update it through the package manager.\n")
        (root / "usr/bin").mkdir(parents=True)
        os.symlink("../lib/tavi/" + tree.binary.name, root / "usr/bin/tavi")

        put(root, f"/usr/share/applications/{APP_ID}.desktop", (RESOURCES / f"{APP_ID}.desktop").read_bytes())
        metainfo = (RESOURCES / f"{APP_ID}.metainfo.xml.in").read_text()
        metainfo = metainfo.replace("@VERSION@", tree.version).replace("@DATE@", when.date().isoformat())
        put(root, f"/usr/share/metainfo/{APP_ID}.metainfo.xml", metainfo.encode())
        for size, data in icons.hicolor_icons().items():
            put(root, f"/usr/share/icons/hicolor/{size}x{size}/apps/tavi.png", data)
        put(root, "/usr/share/icons/hicolor/scalable/apps/tavi.svg", icons.scalable_icon())
        manual = (RESOURCES / "tavi.1").read_text().replace("@VERSION@", tree.version)
        put(root, "/usr/share/man/man1/tavi.1.gz", gzipped(manual.encode()))
        put(root, f"/usr/share/doc/{PACKAGE}/copyright", (RESOURCES / "copyright").read_bytes())
        put(root, f"/usr/share/doc/{PACKAGE}/changelog.gz", gzipped(changelog(tree.version, when)))

        for folder in [root, *(p for p in root.rglob("*") if p.is_dir() and not p.is_symlink())]:
            folder.chmod(0o755)
        elf_files = [lib / tree.binary.name] + [lib / loader.name for loader in tree.loaders]
        linked = shlib_depends(root, elf_files)
        # A package the linked libraries already name (with its version) is not named twice.
        depends = sorted(set(linked) | {d for d in RUN_TIME_DEPENDS if d not in {x.split()[0] for x in linked}})
        files = sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink())
        installed_kib = sum((p.stat().st_size + 1023) // 1024 for p in files) + len(files)

        debian = root / "DEBIAN"
        debian.mkdir()
        debian.chmod(0o755)
        put(root, "/DEBIAN/control", control(tree, depends, installed_kib))
        sums = "".join(f"{hashlib.md5(p.read_bytes()).hexdigest()}  {p.relative_to(root).as_posix()}\n" for p in files)
        put(root, "/DEBIAN/md5sums", sums.encode())

        package = out_folder / f"{PACKAGE}_{tree.version}_amd64.deb"
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(int(when.timestamp())))
        done = subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(root), str(package)],
                              capture_output=True, text=True, env=env)
        if done.returncode != 0:
            raise ReleaseError("dpkg-deb failed: " + done.stderr.strip())
    return package
