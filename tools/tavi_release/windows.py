"""The Windows packages of a release folder (tools/make-release): the portable zip and the
per-user NSIS installer (resources/windows/tavi-installer.nsi), each holding tavi.exe and
WebView2Loader.dll. A test release's loader is a stand-in: its packages are named "-test" and
leave the loader out, so a stand-in never reaches an installer or a zip. The installer also
carries uninstall.exe, a small program built here with MinGW-w64
(resources/windows/uninstall-launcher.c) that runs the NSIS uninstaller and waits for it."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

from . import manifest
from .build_tree import ReleaseError
from .moment import release_epoch, release_moment

SOURCE = pathlib.Path(__file__).resolve().parents[2]
INSTALLER_SCRIPT = SOURCE / "resources" / "windows" / "tavi-installer.nsi"
UNINSTALL_LAUNCHER = SOURCE / "resources" / "windows" / "uninstall-launcher.c"
MINGW_CC = "x86_64-w64-mingw32-gcc"
ICON_TOOL = SOURCE / "tools" / "make_windows_icon.py"
BINARY, LOADER = "tavi.exe", "WebView2Loader.dll"


def verified_release(folder):
    """The version, whether it is a test release, and the files of a Windows release folder,
    each checked against its manifest digest."""
    folder = pathlib.Path(folder)
    text_path = folder / "manifest.txt"
    if not text_path.is_file():
        raise ReleaseError(f"{folder} is not a release folder (no manifest.txt): make one with tools/make-release")
    text = text_path.read_bytes()
    listed = {}
    for line in text.decode().splitlines():
        if line and not line.startswith("#"):
            digest, name = line.split("  ", 1)
            listed[name] = digest
    if BINARY not in listed or LOADER not in listed:
        raise ReleaseError(f"{folder} is not a Windows release: its manifest lists no {BINARY} and {LOADER}")
    for name, digest in listed.items():
        path = folder / name
        if not path.is_file() or manifest.sha256_of(path.read_bytes()) != digest:
            raise ReleaseError(f"{path} does not match its manifest entry")
    return manifest.version_of(text), manifest.is_test_release(text)


def write_zip(folder, names, path):
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name in names:
            info = zipfile.ZipInfo(name, release_moment().timetuple()[:6])
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, (folder / name).read_bytes())


def write_icon(path):
    """The application's icon, drawn from the picture's description as the executable's is."""
    done = subprocess.run([sys.executable, str(ICON_TOOL), str(path)], capture_output=True, text=True)
    if done.returncode != 0:
        raise ReleaseError("the installer's icon could not be made: " + (done.stdout + done.stderr).strip())


def staged_with_release_time(folder, names, work):
    """Copies of the installed files dated at the release's moment: the installer stores each
    file's time, which would otherwise be when make-release wrote it."""
    staged = pathlib.Path(work) / "files"
    staged.mkdir()
    epoch = release_epoch()
    for name in names:
        shutil.copyfile(folder / name, staged / name)
        os.utime(staged / name, (epoch, epoch))
    return staged


def write_uninstall_launcher(path):
    """uninstall.exe, stripped and without a link time stamp, so that one source gives one file."""
    command = [MINGW_CC, "-std=c11", "-O2", "-s", "-municode", "-mwindows", "-Wl,--no-insert-timestamp", "-o",
               str(path), str(UNINSTALL_LAUNCHER)]
    try:
        done = subprocess.run(command, capture_output=True, text=True)
    except FileNotFoundError:
        raise ReleaseError(f"{MINGW_CC} is not installed (Debian package gcc-mingw-w64-x86-64-posix): it builds the "
                           "installer's uninstall.exe")
    if done.returncode != 0:
        raise ReleaseError("the installer's uninstall.exe could not be built: " + (done.stdout + done.stderr).strip())
    epoch = release_epoch()
    os.utime(path, (epoch, epoch))


def write_installer(folder, version, with_loader, path, authenticode_signer=None):
    """The installer; with an Authenticode signer, the uninstaller and its launcher are signed
    before they are packed (the installer itself is signed afterwards)."""
    with tempfile.TemporaryDirectory() as work:
        icon = pathlib.Path(work) / "tavi.ico"
        write_icon(icon)
        files = staged_with_release_time(folder, [BINARY, LOADER] if with_loader else [BINARY], work)
        launcher = pathlib.Path(work) / "uninstall.exe"
        write_uninstall_launcher(launcher)
        if authenticode_signer is not None:
            authenticode_signer.sign(launcher)
            epoch = release_epoch()
            os.utime(launcher, (epoch, epoch))
        command = ["makensis", "-V2", "-INPUTCHARSET", "UTF8", f"-DVERSION={version}", f"-DFILES={files}",
                   f"-DOUTFILE={path}", f"-DICON={icon}", f"-DUNINSTALL_LAUNCHER={launcher}"]
        if with_loader:
            command.append("-DWITH_LOADER")
        if authenticode_signer is not None:
            command.append("-DSIGN_UNINSTALLER=" + authenticode_signer.command_signing('"%1"'))
        done = subprocess.run(command + [str(INSTALLER_SCRIPT)], capture_output=True, text=True, cwd=work)
    if done.returncode != 0:
        raise ReleaseError("makensis failed: " + (done.stdout + done.stderr).strip())


def write_windows_packages(release_folder, out_folder, authenticode_signer=None):
    """The zip and the installer; with an Authenticode signer (authenticode.Signer), the
    installer and its uninstaller are signed."""
    release_folder = pathlib.Path(release_folder).resolve()
    version, test_release = verified_release(release_folder)
    out_folder = pathlib.Path(out_folder)
    out_folder.mkdir(parents=True, exist_ok=True)
    suffix = "-test" if test_release else ""
    names = [BINARY] if test_release else [BINARY, LOADER]
    package_zip = out_folder / f"tavi-{version}-windows-x64{suffix}.zip"
    installer = out_folder / f"tavi-{version}-setup{suffix}.exe"
    write_zip(release_folder, names, package_zip)
    write_installer(release_folder, version, not test_release, installer.resolve(), authenticode_signer)
    if authenticode_signer is not None:
        authenticode_signer.sign(installer)
    return [package_zip, installer]
