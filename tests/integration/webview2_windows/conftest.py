"""The WebView2 view under Wine: the host harness (the view alone in a plain Win32 window) against
the stand-in loader, on a private Xvfb display."""

import json
import os
import pathlib
import queue
import shutil
import subprocess
import sys
import threading

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "webview2_standin"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "python"))
from servers import XServer, make_wine_prefix  # noqa: E402
from standin import HANG_GUARD_SECONDS, StandIn, place_beside  # noqa: E402


@pytest.fixture(scope="session")
def display():
    server = XServer(screen="1280x1024x24")
    yield server.display
    server.close()


@pytest.fixture(scope="session", autouse=True)
def wine_prefix():
    # The first Wine start creates the prefix; do it once, before any step that waits. Its
    # wineserver and desktop process run without the tests' display: a harness must not use them.
    make_wine_prefix()


class Harness:
    """One harness process: its stdout lines as dicts, commands on its stdin, and the stand-in."""

    def __init__(self, folder, display, args, fail, connect, html_uri, redirects, extra_env):
        app = folder / "app"
        app.mkdir(exist_ok=True)
        exe = app / "webview2_host_harness.exe"
        shutil.copy2(os.environ["TAVI_WEBVIEW2_HOST_HARNESS"], exe)
        place_beside(app)
        self.standin = StandIn(folder)
        env = dict(os.environ, DISPLAY=display, **self.standin.environment(fail=fail, html_uri=html_uri, redirects=redirects),
                   **(extra_env or {}))
        self.process = subprocess.Popen(["wine", str(exe), *args], cwd=app, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        if connect:
            self.standin.accept()

    def _read(self):
        for line in self.process.stdout:
            self._lines.put(json.loads(line))
        self._lines.put(None)

    def next_line(self):
        try:
            line = self._lines.get(timeout=HANG_GUARD_SECONDS)
        except queue.Empty:
            raise AssertionError(f"hang guard: no line from the WebView2 host harness within "
                                 f"{HANG_GUARD_SECONDS} s") from None
        assert line is not None, "the harness ended"
        return line

    def until(self, key):
        """The lines up to and including the first with `key`."""
        lines = [self.next_line()]
        while key not in lines[-1]:
            lines.append(self.next_line())
        return lines

    def send(self, command):
        """Runs a harness command; returns the lines printed before its end."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.until("done")[:-1]

    def play(self, command):
        """Runs a stand-in command and then a harness round trip, so that everything the command
        made the harness print has been printed; returns those lines."""
        self.standin.command(command)
        return self.send("sync")

    def finish(self):
        if self.process.poll() is None:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
        return self.process.wait(timeout=HANG_GUARD_SECONDS)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(HANG_GUARD_SECONDS)
        self.standin.close()


@pytest.fixture
def start_harness(tmp_path, display):
    """start_harness(*args, fail=None, connect=True, html_uri=None, redirects=None, env=None) -> a
    Harness; `connect` waits for the stand-in; `redirects` are the stand-in's from the start; `env`
    adds to the harness's environment."""
    started = []

    def start(*args, fail=None, connect=True, html_uri=None, redirects=None, env=None):
        harness = Harness(tmp_path, display, args, fail, connect, html_uri, redirects, env)
        started.append(harness)
        return harness

    yield start
    for harness in started:
        harness.close()


@pytest.fixture
def harness(start_harness):
    """A harness built with a profile, two engine features, a language, one script and a start address."""
    built = start_harness(*DEFAULT_ARGS)
    assert built.next_line() == {"ready": True}
    return built


DEFAULT_ARGS = ("--profile=C:\\users\\tavi\\profile", "--language=ru-RU", "--feature=gpu-rasterization",
                "--feature=autoplay-without-gesture", "--script=window.bridge = 1;",
                "--url=https://chat.example/room")
