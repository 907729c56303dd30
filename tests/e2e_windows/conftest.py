"""Fixtures of the Windows end-to-end tests: the real tavi.exe under Wine, on a virtual X display
with a window manager, with the stand-in WebView2Loader.dll beside it playing the browser view.

One Wine prefix for the session (made once, its wineserver kept running, ended at the end), the
crash dialog off so that a crash ends a test instead of hanging it, and a recording xdg-open and
xdg-email first on PATH, so that whatever the client opens (rundll32 url.dll,FileProtocolHandler
goes through Wine's winebrowser to xdg-open) is written down instead of reaching a real browser.
Each test starts from an empty data folder, no tavi:// registration and the default DPI.
Every wait has a hang guard; every process a test starts is ended by the test.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

import pytest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE.parent / "support" / "webview2_standin"))
sys.path.insert(0, str(HERE.parent / "support" / "python"))
from servers import XServer  # noqa: E402
from standin import StandIn, place_beside, windows_path  # noqa: E402
from x11 import X  # noqa: E402

TAVI_EXE = os.environ.get("TAVI_EXE", "")
WAIT = 60.0  # the hang guard of every wait; Wine starts slowly on a busy machine
SCHEME_KEY = r"HKCU\Software\Classes\tavi"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


@pytest.fixture(scope="session")
def display():
    """A virtual X display with a window manager, shared by the tests."""
    server = XServer(screen="1920x1080x24")
    name = server.display
    x = X(name)
    wm = subprocess.Popen(["openbox"], env={"DISPLAY": name, "PATH": os.environ["PATH"], "HOME": "/tmp"},
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + WAIT
        while "window id" not in x.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False):
            if time.monotonic() > deadline or wm.poll() is not None:
                raise RuntimeError(f"the window manager (openbox, status {wm.poll()}) did not start on {name}: "
                                   + server.describe())
            time.sleep(0.1)
        yield name
    finally:
        wm.terminate()
        wm.wait(10)
        server.close()


def run_to_files(args, env, cwd=None, timeout=WAIT):
    """Runs a program to its end with its output in files, not pipes: Wine's own background
    processes (services, the desktop) started by it would inherit a pipe and keep it open."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.run(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                 timeout=timeout)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, process.returncode, out.read().decode("utf-8", "replace"),
                                           err.read().decode("utf-8", "replace"))


class Wine:
    """The session's Wine prefix: its environment, its registry, its paths."""

    def __init__(self, prefix: pathlib.Path, display: str, bin_dir: pathlib.Path):
        self.prefix = prefix
        self.bin_dir = bin_dir
        self.env = {
            "WINEPREFIX": str(prefix),
            "WINEDEBUG": "-all",
            "DISPLAY": display,
            "PATH": f"{bin_dir}:/usr/local/bin:/usr/bin:/bin",
            "HOME": os.environ.get("HOME", "/root"),
            "LANG": "en_US.UTF-8",
        }

    def run(self, *args, check=True, env=None, cwd=None):
        done = run_to_files(["wine", *map(str, args)], env or self.env, cwd)
        if check and done.returncode != 0:
            raise RuntimeError(f"wine {args} failed ({done.returncode}): {done.stderr}")
        return done

    def unix_path(self, windows_path: str) -> pathlib.Path:
        done = run_to_files(["winepath", "-u", windows_path], self.env)
        return pathlib.Path(done.stdout.strip())

    def reg_add(self, key, name, kind, data):
        self.run("reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f")

    def reg_delete(self, key, name=None):
        args = ["reg", "delete", key, "/f"] if name is None else ["reg", "delete", key, "/v", name, "/f"]
        self.run(*args, check=False)

    def reg_query(self, key, name=None):
        args = ["reg", "query", key] + (["/ve"] if name is None else ["/v", name])
        return self.run(*args, check=False)


@pytest.fixture(scope="session")
def wine_session(tmp_path_factory, display):
    root = tmp_path_factory.mktemp("wine")
    bin_dir = root / "bin"
    bin_dir.mkdir()
    opened = root / "opened.log"
    for name in ("xdg-open", "xdg-email"):
        recorder = bin_dir / name
        recorder.write_text(f'#!/bin/sh\nprintf "%s %s\\n" "{name}" "$*" >> "{opened}"\n')
        recorder.chmod(0o755)
    wine = Wine(root / "prefix", display, bin_dir)
    wine.opened_log = opened
    booted = run_to_files(["wineboot", "-i"], wine.env, timeout=600)
    if booted.returncode != 0:
        raise RuntimeError(f"wineboot -i did not make the prefix (status {booted.returncode}): {booted.stderr[-2000:]}")
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=wine.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    answer = wine.run("cmd", "/c", "echo wine answers", check=False)
    if "wine answers" not in answer.stdout:
        raise RuntimeError(f"Wine did not answer (status {answer.returncode}, wineserver "
                           f"{'running' if server.poll() is None else f'ended with status {server.returncode}'}): "
                           f"{answer.stderr[-2000:]}")
    wine.reg_add(r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", 0)
    wine.appdata = wine.unix_path(wine.run("cmd", "/c", "echo %APPDATA%").stdout.strip())
    wine.local_appdata = wine.run("cmd", "/c", "echo %LOCALAPPDATA%").stdout.strip()
    yield wine
    subprocess.run(["wineserver", "-k"], env=wine.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT)
    server.wait(WAIT)


@pytest.fixture
def wine(wine_session):
    """The prefix, reset to what a first start finds."""
    shutil.rmtree(wine_session.appdata / "Tavi", ignore_errors=True)
    wine_session.reg_delete(SCHEME_KEY)
    wine_session.reg_delete(DESKTOP_KEY, "LogPixels")
    wine_session.opened_log.unlink(missing_ok=True)
    yield wine_session
    wine_session.reg_delete(DESKTOP_KEY, "LogPixels")


@pytest.fixture
def x(display):
    return X(display)


class Launch:
    """One run of tavi.exe and the stand-in it talks to."""

    def __init__(self, process: subprocess.Popen, standin: StandIn, log_file, client_log, start_again):
        self.process = process
        self.standin = standin
        self.log_file = log_file
        self.client_log = client_log
        self._start_again = start_again
        self.started_again = False

    @property
    def pid(self):
        return self.process.pid

    def wait_for_view(self):
        """Until the view exists and its first content was asked for."""
        try:
            self.standin.accept(WAIT, ended=self.ended)
        except AssertionError as error:
            if not self._ended_before_running():
                raise AssertionError(f"{error}\n{self.describe()}") from None
            # Seen about once in a few hundred launches, only in full runs: the Wine process ends
            # with status 1 at once, before tavi.exe writes a log line or loads the loader. It is
            # started once more, and what Wine printed is shown in the run's warnings.
            warnings.warn(f"tavi.exe {self.ended()} before it ran, started again; {self.describe()}")
            self.started_again = True
            self.log_file.close()
            self.process, self.log_file = self._start_again()
            try:
                self.standin.accept(WAIT, ended=self.ended)
            except AssertionError as again:
                raise AssertionError(f"{again}\n{self.describe()}") from None
        return self.standin.wait_for(lambda line: line.get("call") in ("navigate", "navigate_to_string"),
                                     timeout=WAIT)

    def ended(self):
        status = self.process.poll()
        return None if status is None else f"ended with status {status:#x}"

    def _ended_before_running(self):
        standin_log = self.standin.log_path.exists() and self.standin.log_path.stat().st_size > 0
        return (not self.started_again and self.process.poll() == 1 and not self.client_log()
                and not standin_log)

    def describe(self):
        """Wine's output and the client's log so far, for a failure's message."""
        self.log_file.flush()
        wine_output = pathlib.Path(self.log_file.name).read_text(errors="replace")
        standin_log = self.standin.log_path.read_text(errors="replace") if self.standin.log_path.exists() else ""
        return (f"Wine's output:\n{wine_output[-3000:]}\nthe client's log:\n{self.client_log()[-3000:]}\n"
                f"the stand-in's log:\n{standin_log[-3000:]}")

    def calls(self, name, after=0):
        """The calls named `name` in the stand-in's log, from line `after` on."""
        return [line for line in self.standin.log()[after:] if line.get("call") == name]

    def scripts_evaluated(self, after=0):
        return [line["script"] for line in self.calls("execute_script", after)]

    def wait_for_script(self, part, after=0):
        """The first script evaluated after log line `after` that contains `part`."""
        return wait_until(lambda: next((s for s in self.scripts_evaluated(after) if part in s), None),
                          f"a script with {part!r}")

    def wait_for_call(self, name, after=0, where=lambda line: True):
        return wait_until(lambda: next((c for c in self.calls(name, after) if where(c)), None), f"a {name} call")

    def mark(self):
        """A place in the log: what comes after it happened later."""
        return len(self.standin.log())

    def wait_exit(self):
        return self.process.wait(WAIT)


class Client:
    """tavi.exe in a folder of its own with the stand-in loader beside it, and its data folder."""

    def __init__(self, root: pathlib.Path, wine: Wine):
        self.root = root
        self.wine = wine
        self.app = root / "app"
        self.app.mkdir(parents=True, exist_ok=True)
        self.exe = self.app / "tavi.exe"
        shutil.copy2(TAVI_EXE, self.exe)
        place_beside(self.app)
        self.data_folder = wine.appdata / "Tavi"
        self.launches = []

    def start(self, *args, fail=None, extra_env=None, redirects=None, unreachable=None) -> Launch:
        """`redirects`, `unreachable`: the stand-in's servers' redirects and the servers that
        cannot be reached, in place from the start."""
        folder = self.root / f"standin-{len(self.launches)}"
        folder.mkdir(exist_ok=True)
        standin = StandIn(folder)
        # Wine's error messages on, so that a launch that fails shows why.
        env = {**self.wine.env, "WINEDEBUG": "-all,err+all",
               **standin.environment(fail=fail, redirects=redirects, unreachable=unreachable), **(extra_env or {})}
        number = len(self.launches)

        def start_process(attempt=0):
            log_file = open(self.root / f"wine-{number}{'-again' * attempt}.log", "wb")
            process = subprocess.Popen(["wine", str(self.exe), *args], env=env, stdout=log_file,
                                       stderr=subprocess.STDOUT, cwd=self.app)
            return process, log_file

        process, log_file = start_process()
        launch = Launch(process, standin, log_file, self.log, start_again=lambda: start_process(1))
        self.launches.append(launch)
        return launch

    def run(self, *args):
        """A launch that is expected to end by itself (a hand-over, --version)."""
        return self.wine.run(self.exe, *args, check=False, cwd=self.app)

    def data_file(self, name) -> pathlib.Path:
        return self.data_folder / name

    def log(self) -> str:
        path = self.data_file("tavi.log")
        return path.read_text() if path.exists() else ""

    def opened(self) -> list[str]:
        path = self.wine.opened_log
        return path.read_text().splitlines() if path.exists() else []

    def wait_opened(self, count=1):
        deadline = time.monotonic() + WAIT
        while len(self.opened()) < count:
            if time.monotonic() > deadline:
                raise AssertionError(f"nothing was opened; opened so far: {self.opened()}")
            time.sleep(0.1)
        return self.opened()

    def stop_all(self):
        for launch in self.launches:
            if launch.process.poll() is None:
                launch.process.kill()
                launch.process.wait(WAIT)
            launch.standin.close()
            launch.log_file.close()


def registry_string(wine, key, name=None):
    lines = wine.reg_query(key, name).stdout.splitlines()
    values = [line.strip() for line in lines if "REG_SZ" in line]
    return values[0].split("REG_SZ", 1)[1].strip() if values else None


TASKBAR_STANDIN = os.environ.get("TAVI_TASKBAR_STANDIN", "")
# Wine looks the class up in the machine's classes only.
TASKBAR_LIST_KEY = r"HKLM\Software\Classes\CLSID\{56FDF344-FD6D-11d0-958A-006097C9A090}\InprocServer32"


@pytest.fixture
def taskbar(wine, tmp_path):
    """The recording taskbar list in place of Wine's (Wine's own class registration, in the
    machine's part of the prefix, is put back afterwards); the path of its log."""
    assert TASKBAR_STANDIN, "TAVI_TASKBAR_STANDIN names the recording taskbar list"
    wines_own = registry_string(wine, TASKBAR_LIST_KEY)
    wine.run("reg", "add", TASKBAR_LIST_KEY, "/ve", "/d", windows_path(TASKBAR_STANDIN), "/f")
    wine.run("reg", "add", TASKBAR_LIST_KEY, "/v", "ThreadingModel", "/d", "Apartment", "/f")
    yield tmp_path / "taskbar.log"
    if wines_own is not None:
        wine.run("reg", "add", TASKBAR_LIST_KEY, "/ve", "/d", wines_own, "/f")


@pytest.fixture
def client(tmp_path, wine):
    assert TAVI_EXE, "TAVI_EXE names the client under test"
    launcher = Client(tmp_path, wine)
    yield launcher
    launcher.stop_all()


def wait_until(predicate, what, timeout=WAIT, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"hang guard: {what}")
        time.sleep(interval)


TRAY_SHELL = os.environ.get("TAVI_TRAY_SHELL", "")
TRAY_TITLE = "Wine System Tray"
# The tray menu's items from the top; Down from the closed menu selects the first, separators
# are skipped.
MENU_DOWNS = {"open": 1, "mute": 2, "deafen": 3, "quit": 4}


class Tray:
    """Wine's notification area as a user clicks it, and the shell events a test plays."""

    def __init__(self, x: X, wine: Wine):
        self.x = x
        self.wine = wine

    def window(self):
        out = self.x.run("xdotool", "search", "--onlyvisible", "--name", f"^{TRAY_TITLE}$", check=False).split()
        return int(out[0]) if out else None

    def wait_for_icon(self):
        return wait_until(self.window, "the notification area shows the icon")

    def wait_for_no_icon(self):
        wait_until(lambda: self.window() is None, "the notification area has no icon any more")

    def click(self, button=1, repeat=1):
        """On the icon: it sits at the left end of Wine's tray window, 16 x 16."""
        args = ["xdotool", "mousemove", "--window", str(self.wait_for_icon()), "8", "10", "click"]
        if repeat > 1:
            args += ["--repeat", str(repeat), "--delay", "80"]
        self.x.run(*args, str(button))

    def choose(self, pid: int, item: str):
        """Opens the menu with a right click and chooses the item with the keyboard."""
        before = set(self.x.windows_of(pid))
        self.click(button=3)

        def menu():
            fresh = [w for w in self.x.windows_of(pid)
                     if w not in before and self.x.run("xdotool", "getwindowname", str(w), check=False).strip() == ""]
            return fresh[0] if fresh else None

        window = wait_until(menu, "the tray menu opens")
        self.x.run("xdotool", "windowfocus", "--sync", str(window))
        self.x.run("xdotool", "key", *(["Down"] * MENU_DOWNS[item]), "Return")

    def shell(self, verb):
        done = self.wine.run(TRAY_SHELL, verb, check=False)
        assert done.returncode == 0, done.stdout + done.stderr
        return done.stdout


@pytest.fixture
def tray(x, wine):
    assert TRAY_SHELL, "TAVI_TRAY_SHELL names the shell helper"
    return Tray(x, wine)
