"""The per-user installer run over an installation whose client is running, as a user meets it
(closing the window keeps the client in the tray): the installer asks the client to quit, waits
for it and replaces its files; a file that stays held fails the run and stays as it was. Under
Wine on a display of its own, in the test's own prefix."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

import pytest

from conftest import HANG_GUARD_SECONDS, SOURCE, make_release, release_files, run_wine_program, wine

sys.path.insert(0, str(SOURCE / "tools"))
from tavi_release import windows as windows_packages  # noqa: E402

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavi"
WAIT = 120.0
# Opens a file with no sharing and keeps it open: what another program holding the file does.
HOLDER_SOURCE = r"""
#include <windows.h>
int wmain(int argc, wchar_t **argv) {
    if (argc != 3) return 2;
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (held == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL));
    Sleep(INFINITE);
    return 0;
}
"""


def wait_until(predicate, what):
    deadline = time.monotonic() + WAIT
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("hang guard: " + what)
        time.sleep(0.2)


@pytest.fixture(scope="module")
def display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    assert number, "Xvfb did not start"
    yield ":" + number
    xvfb.terminate()
    xvfb.wait(HANG_GUARD_SECONDS)


@pytest.fixture(scope="module")
def installers(build, stand_in, tmp_path_factory):
    """The installer of this build, and one of the same release whose tavi.exe differs (bytes
    appended, which a PE loader ignores): an upgrade whose every replaced byte can be seen."""
    work = tmp_path_factory.mktemp("installers")
    release = work / "release"
    assert make_release(build, release, "https://localhost:1/dl/", "--test-loader-stand-in",
                        stand_in).returncode == 0
    version = release_files(build)["version"]
    upgrade = work / "upgrade"
    upgrade.mkdir()
    shutil.copyfile(release / "tavi.exe", upgrade / "tavi.exe")
    with open(upgrade / "tavi.exe", "ab") as exe:
        exe.write(b"\0the upgrade's own bytes")
    made = {}
    for name, folder in (("current", release), ("upgrade", upgrade)):
        made[name] = work / f"{name}-setup.exe"
        windows_packages.write_installer(folder, version, False, made[name])
    made["upgrade_exe"] = (upgrade / "tavi.exe").read_bytes()
    return made


class Installation:
    """The prefix of this test with the current installer's client installed, the stand-in loader
    beside it, and the client started when asked."""

    def __init__(self, display, stand_in, work):
        self.env = dict(os.environ, DISPLAY=display, WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d")
        self.work = work
        self.processes = []
        wine("reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0",
             "/f", env=self.env)
        self.folder = pathlib.Path(self.unix(self.expand("LOCALAPPDATA") + r"\Programs\Tavi"))
        self.data = pathlib.Path(self.unix(self.expand("APPDATA") + r"\Tavi"))
        shutil.rmtree(self.data, ignore_errors=True)
        self.stand_in = stand_in

    def expand(self, variable):
        return wine("cmd", "/c", "echo %" + variable + "%", env=self.env).stdout.strip()

    def unix(self, windows_path):
        done = run_wine_program(["winepath", "-u", windows_path], self.env)
        assert done.returncode == 0, f"winepath -u {windows_path}: {done.stderr}"
        return done.stdout.strip()

    def install(self, installer):
        """Runs the installer silently; its exit code."""
        return wine(installer, "/S", env=self.env).returncode

    def start(self, args, ready):
        process = subprocess.Popen(["wine", *map(str, args)], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        wait_until(lambda: process.poll() is not None or ready(), f"{args[0]} is ready")
        assert process.poll() is None, f"{args[0]} ended with {process.returncode}"
        return process

    def start_client(self):
        shutil.copyfile(self.stand_in, self.folder / "WebView2Loader.dll")
        log = self.work / "standin.log"
        self.env["WEBVIEW2_STANDIN_LOG"] = "Z:" + str(log).replace("/", "\\")
        return self.start([self.folder / "tavi.exe"],
                          lambda: log.exists() and '"call":"navigate"' in log.read_text())

    def end(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait(HANG_GUARD_SECONDS)
        run_wine_program(["wineserver", "-k"], self.env)


@pytest.fixture
def installation(display, stand_in, installers, tmp_path):
    made = Installation(display, stand_in, tmp_path)
    shutil.rmtree(made.folder, ignore_errors=True)
    assert made.install(installers["current"]) == 0
    yield made
    made.end()


def test_a_silent_upgrade_asks_the_running_client_to_quit_and_replaces_its_files(installation, installers, build):
    client = installation.start_client()
    assert installation.install(installers["upgrade"]) == 0
    assert client.wait(WAIT) == 0, "the client did not quit"
    assert (installation.folder / "tavi.exe").read_bytes() == installers["upgrade_exe"]
    # It quit as on the tray's Quit: its window's placement saved, its rendezvous released.
    assert (installation.data / "window.txt").is_file()
    assert not (installation.data / "instance.txt").exists()

    # The uninstall entry's size: the installed files, in KB.
    listing = wine("reg", "query", UNINSTALL_KEY, "/v", "EstimatedSize", env=installation.env).stdout
    found = re.search(r"EstimatedSize\s+REG_DWORD\s+0x([0-9a-f]+)", listing)
    assert found, listing
    installed = sum(path.stat().st_size for path in installation.folder.iterdir()) // 1024
    assert abs(int(found.group(1), 16) - installed) <= 2, (found.group(1), installed)


def test_a_file_that_stays_held_fails_the_upgrade_and_is_left_as_it_was(installation, installers, tmp_path):
    before = (installation.folder / "tavi.exe").read_bytes()
    (tmp_path / "holder.c").write_text(HOLDER_SOURCE)
    subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-o", "holder.exe", "holder.c"], cwd=tmp_path,
                   check=True, capture_output=True)
    ready = tmp_path / "holding"
    installation.start([tmp_path / "holder.exe", installation.folder / "tavi.exe", "Z:" + str(ready).replace("/", "\\")],
                       ready.exists)
    assert installation.install(installers["upgrade"]) == 2
    assert (installation.folder / "tavi.exe").read_bytes() == before
