"""The per-user installer and its uninstaller run over an installation whose clients are running,
as a user meets it (closing the window keeps the client in the tray): the installer asks every
client of the installation to quit, waits for all and replaces their files; a file that stays held
fails the run, names the file and stays as it was, and so does an uninstall. Under Wine on a
display of its own, in the test's own prefix."""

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
# Where the WebView2 Runtime records its version: a recorded one stands in for an installed runtime.
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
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
# Watches the installer as a user would: dismisses the box that says the WebView2 Runtime is
# missing, and once the last page shows, writes to the file named by its argument whether "Run
# Tavi" is ticked on it (without finishing, which would start the client). NSIS titles its
# windows "Tavi Setup ".
FINISH_PAGE_PROBE_SOURCE = r"""
#include <windows.h>
#include <stdio.h>
#include <wchar.h>
static HWND found_run, found_box_text;
static const wchar_t *result_path;
static BOOL CALLBACK child(HWND window, LPARAM unused) {
    wchar_t text[512];
    (void)unused;
    GetWindowTextW(window, text, 512);
    if (wcscmp(text, L"Run Tavi") == 0) found_run = window;
    if (wcsstr(text, L"WebView2 Runtime") != NULL) found_box_text = window;
    return TRUE;
}
static BOOL CALLBACK top(HWND window, LPARAM unused) {
    wchar_t title[64];
    (void)unused;
    GetWindowTextW(window, title, 64);
    if (!IsWindowVisible(window) || wcsncmp(title, L"Tavi Setup", 10) != 0) return TRUE;
    found_run = found_box_text = NULL;
    EnumChildWindows(window, child, 0);
    if (found_run != NULL) {
        FILE *result = _wfopen(result_path, L"w");
        fprintf(result, "run-ticked=%d\n", SendMessageW(found_run, BM_GETCHECK, 0, 0) == BST_CHECKED);
        fclose(result);
        ExitProcess(0);
    }
    if (found_box_text != NULL) PostMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
    return TRUE;
}
int wmain(int argc, wchar_t **argv) {
    if (argc != 2) return 2;
    result_path = argv[1];
    for (;;) {
        EnumWindows(top, 0);
        Sleep(100);
    }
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
        wine("reg", "add", RUNTIME_KEY, "/v", "pv", "/d", "120.0.2210.91", "/f", env=self.env)
        self.windows_folder = self.expand("LOCALAPPDATA") + r"\Programs\Tavi"
        self.folder = pathlib.Path(self.unix(self.windows_folder))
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

    def start_client(self, *args, log_name="standin.log"):
        """A client of the installation, once its view has started navigating (to its server, or
        to the picker page after --pick)."""
        shutil.copyfile(self.stand_in, self.folder / "WebView2Loader.dll")
        log = self.work / log_name
        env = dict(self.env, WEBVIEW2_STANDIN_LOG="Z:" + str(log).replace("/", "\\"))
        process = subprocess.Popen(["wine", str(self.folder / "tavi.exe"), *args], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        wait_until(lambda: process.poll() is not None or (log.exists() and '"call":"navigate' in log.read_text()),
                   "the client is ready")
        assert process.poll() is None, f"the client ended with {process.returncode}"
        return process

    def hold(self, path):
        """A program that holds `path` open with no sharing until the test ends."""
        (self.work / "holder.c").write_text(HOLDER_SOURCE)
        subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-o", "holder.exe", "holder.c"], cwd=self.work,
                       check=True, capture_output=True)
        ready = self.work / "holding"
        self.start([self.work / "holder.exe", path, "Z:" + str(ready).replace("/", "\\")], ready.exists)

    def registered(self):
        return wine("reg", "query", UNINSTALL_KEY, env=self.env).returncode == 0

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


def test_a_silent_upgrade_asks_every_running_client_to_quit_and_replaces_their_files(installation, installers):
    client = installation.start_client()
    # A second client of the same installation: a --pick start runs beside the first.
    picker = installation.start_client("--pick", log_name="picker.log")
    assert installation.install(installers["upgrade"]) == 0
    assert client.wait(WAIT) == 0, "the first client did not quit"
    assert picker.wait(WAIT) == 0, "the second client did not quit"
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


@pytest.mark.parametrize("runtime", [True, False], ids=["with the runtime", "without it"])
def test_run_tavi_is_offered_ticked_only_where_the_webview2_runtime_is_installed(installation, installers, runtime):
    if not runtime:
        wine("reg", "delete", RUNTIME_KEY, "/f", env=installation.env)
    (installation.work / "probe.c").write_text(FINISH_PAGE_PROBE_SOURCE)
    subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-o", "probe.exe", "probe.c"], cwd=installation.work,
                   check=True, capture_output=True)
    installation.start([installers["current"]], lambda: True)
    # Not captured: a Wine program that the installer's windows start may inherit the pipes.
    result = installation.work / "probe.txt"
    probe = subprocess.run(["wine", installation.work / "probe.exe", "Z:" + str(result).replace("/", "\\")],
                           env=installation.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=HANG_GUARD_SECONDS)
    assert probe.returncode == 0
    assert result.read_text() == "run-ticked=%d\n" % runtime


def failure_log(path):
    return pathlib.Path(str(path) + ".log").read_text(encoding="utf-16")


def test_a_file_that_stays_held_fails_the_upgrade_names_it_and_is_left_as_it_was(installation, installers):
    before = (installation.folder / "tavi.exe").read_bytes()
    installation.hold(installation.folder / "tavi.exe")
    assert installation.install(installers["upgrade"]) == 2
    assert (installation.folder / "tavi.exe").read_bytes() == before
    # No client runs: the reason is the other program, said where a script finds it.
    reason = failure_log(installers["upgrade"])
    assert "tavi.exe cannot be replaced: another program has it open" in reason, reason
    assert "did not quit" not in reason
    # A later run that succeeds leaves no reason of the earlier one behind.
    installation.end()
    assert installation.install(installers["upgrade"]) == 0
    assert not pathlib.Path(str(installers["upgrade"]) + ".log").exists()


def test_an_uninstall_over_a_held_file_fails_and_leaves_the_installation_whole_and_registered(installation):
    installation.hold(installation.folder / "tavi.exe")
    uninstaller = installation.folder / "uninstall.exe"
    assert wine(uninstaller, "/S", env=installation.env).returncode == 2
    assert sorted(p.name for p in installation.folder.iterdir()) == [
        "tavi.exe", "uninstall-core.exe", "uninstall.exe", "uninstall.exe.log"]
    assert installation.registered()
    assert "tavi.exe cannot be removed: another program has it open" in failure_log(uninstaller)
