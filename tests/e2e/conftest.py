"""Fixtures of the end-to-end tests: the real client under Xvfb with a window manager, its own D-Bus
session bus, throwaway XDG folders, a local test page that reports back, and a tray host.

The test page (served by PageServer on 127.0.0.1) defines window.__taviDesktopEvent and POSTs
every page event, every command result and its own arrival to the server; it long-polls the
server for bridge calls that a test asks it to run. Every wait has a hang guard.
"""

import contextlib
import hashlib
import http.server
import json
import os
import pathlib
import shutil
import subprocess
import sys
import threading
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support" / "python"))
from bus_signals import SignalRecorder  # noqa: E402
from servers import SessionBus, XServer  # noqa: E402
from tray_host import TrayHost  # noqa: E402
from x11 import X  # noqa: E402

TAVI = os.environ.get("TAVI_BIN", "")

# The Wayland-session modules (weston with XWayland) form a layer of their own, run alone.
if os.environ.get("TAVI_E2E_SESSION") == "wayland":
    collect_ignore_glob = [str(path.name) for path in pathlib.Path(__file__).parent.glob("test_*.py")
                           if not path.name.startswith("test_wayland_")]
else:
    collect_ignore_glob = ["test_wayland_*.py"]
ARTIFACTS = pathlib.Path(os.environ.get("TAVI_E2E_ARTIFACTS", "/tmp/tavi-e2e-artifacts"))
WAIT = 30.0  # the hang guard of every wait

TEST_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tavi test page</title>
<style>
  html, body { margin: 0; background: #101216; color: #e6eaf0; font: 16px sans-serif; }
  #blank { display: block; width: 400px; height: 120px; background: #1d4ed8; color: #fff; }
</style></head>
<body>
<a id="blank" href="http://example.invalid/from-a-link" target="_blank">a link to a new window</a>
<p id="where"></p>
<script>
  var loadId = Math.random().toString(36).slice(2);
  function report(kind, data) {
    var body = Object.assign({ kind: kind, loadId: loadId, href: location.href }, data || {});
    return fetch('/report', { method: 'POST', body: JSON.stringify(body) });
  }
  // Numbered as the page receives them: two reports sent at once may reach the server in either order.
  var received = 0;
  window.__taviDesktopEvent = function (event) { report('event', { event: event, seq: ++received }); };
  var d = window.taviDesktop;
  report('loaded', { desktop: d ? { version: d.version, serverUrl: d.serverUrl, defaultUrl: d.defaultUrl,
    hasNativeCapture: d.hasNativeCapture, hasGlobalHotkeys: d.hasGlobalHotkeys, hasTray: d.hasTray } : null });
  window.addEventListener('pagehide', function () {
    navigator.sendBeacon('/report', JSON.stringify({ kind: 'left', loadId: loadId, href: location.href }));
  });
  document.getElementById('where').textContent = location.href;
  (async function commands() {
    for (;;) {
      var response;
      try { response = await fetch('/command?load=' + loadId); } catch (e) {
        await new Promise(function (done) { setTimeout(done, 200); });
        continue;
      }
      if (response.status !== 200) continue;
      var command = await response.json(), value = null, error = null;
      try { value = await (0, eval)(command.code); } catch (e) { error = String(e); }
      report('result', { id: command.id, value: value === undefined ? null : value, error: error });
    }
  })();
</script>
</body></html>
"""


class PageServer:
    """The test's own web server: the test page on every path, reports, commands, a release site."""

    def __init__(self, port=0):
        self.reports = []
        self.requests = []
        self.release = {}  # path -> bytes
        self.redirects = {}  # path -> the address it redirects to (302)
        self.slow = {}  # path -> (bytes, pieces, seconds between pieces): a download that takes its time
        self._commands = []  # (load id, command)
        self._next_command = 1
        self._lock = threading.Condition()
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), self._handler())
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.origin = f"http://127.0.0.1:{self.port}"
        # shutdown() waits for the serving loop's next look at its flag: every 50 ms, not 500.
        threading.Thread(target=self.httpd.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def _handler(self):
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                with server._lock:
                    server.requests.append(self.path)
                if path in server.release:
                    return self.reply(200, "application/octet-stream", server.release[path])
                if path in server.slow:
                    return self.trickle(*server.slow[path])
                if path in server.redirects:
                    self.send_response(302)
                    self.send_header("Location", server.redirects[path])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return None
                if path == "/command":
                    load_id = query.partition("load=")[2]
                    command = server._take_command(load_id)
                    if command is None:
                        return self.reply(204, "text/plain", b"")
                    return self.reply(200, "application/json", json.dumps(command).encode())
                if path == "/favicon.ico":
                    return self.reply(404, "text/plain", b"")
                self.reply(200, "text/html; charset=utf-8", TEST_PAGE.encode())

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                if self.path == "/report":
                    with server._lock:
                        server.reports.append(json.loads(body))
                        server._lock.notify_all()
                self.reply(204, "text/plain", b"")

            def reply(self, status, content_type, body):
                try:
                    self.send_response(status)
                    self.send_header("Content-Type", content_type)
                    self.send_header("Content-Length", str(len(body)))
                    self.send_header("Cache-Control", "no-store")
                    self.end_headers()
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # a page that went away while its long poll waited

            def trickle(self, body, pieces, pause):
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    size = -(-len(body) // pieces)
                    for start in range(0, len(body), size):
                        self.wfile.write(body[start:start + size])
                        self.wfile.flush()
                        time.sleep(pause)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the download was cancelled

            def log_message(self, *args):
                pass

        return Handler

    def _take_command(self, load_id):
        with self._lock:
            found = self._lock.wait_for(lambda: any(target == load_id for target, _ in self._commands), 10)
            if not found:
                return None
            for index, (target, command) in enumerate(self._commands):
                if target == load_id:
                    del self._commands[index]
                    return command
        return None

    # For the tests.

    def wait_for(self, predicate, what, timeout=WAIT, start=0):
        """The first report from index `start` on that satisfies the predicate."""
        with self._lock:
            found = []

            def seen():
                found[:] = [r for r in self.reports[start:] if predicate(r)]
                return bool(found)

            if not self._lock.wait_for(seen, timeout):
                raise AssertionError(f"no report: {what}; reports so far: {self.reports[start:]}")
            return found[0]

    def mark(self):
        with self._lock:
            return len(self.reports)

    def reports_since(self, start, kind=None):
        with self._lock:
            return [r for r in self.reports[start:] if kind is None or r["kind"] == kind]

    def wait_loaded(self, start=0, href_part=""):
        return self.wait_for(lambda r: r["kind"] == "loaded" and href_part in r["href"],
                             f"a page load containing {href_part!r}", start=start)

    def wait_event(self, event_type, start=0, timeout=WAIT):
        return self.wait_for(lambda r: r["kind"] == "event" and r["event"].get("type") == event_type,
                             f"a {event_type} page event", start=start, timeout=timeout)

    def run(self, load_id, code):
        """Has the page of that load run `code` (awaited when it is a promise); returns its value."""
        return self.result(self.send(load_id, code))

    def send(self, load_id, code):
        """Has the page of that load start running `code`; returns the command's id for result()."""
        with self._lock:
            command = {"id": self._next_command, "code": code}
            self._next_command += 1
            self._commands.append((load_id, command))
            self._lock.notify_all()
        return command["id"]

    def result(self, command_id, timeout=WAIT):
        result = self.wait_for(lambda r: r["kind"] == "result" and r["id"] == command_id,
                               f"the result of command {command_id}", timeout=timeout)
        assert result["error"] is None, result["error"]
        return result["value"]

    def has_result(self, command_id):
        with self._lock:
            return any(r["kind"] == "result" and r["id"] == command_id for r in self.reports)

    def post(self, load_id, message):
        """Posts a bridge message from the page, as its scripts would."""
        self.run(load_id, f"window.ipc.postMessage({json.dumps(message)})")


@contextlib.contextmanager
def virtual_display(window_manager=("openbox",), screen="1920x1080x24"):
    """A virtual X display of its own with a window manager; its name, e.g. ":3"."""
    server = XServer(screen=screen)
    name = server.display
    x = X(name)
    wm = subprocess.Popen(list(window_manager), env={"DISPLAY": name, "PATH": os.environ["PATH"], "HOME": "/tmp"},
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


@pytest.fixture(scope="session")
def display():
    """A virtual X display with a window manager, shared by the tests."""
    with virtual_display() as name:
        yield name


@pytest.fixture
def x(display):
    return X(display)


@pytest.fixture
def session_bus():
    """A D-Bus session bus of the test's own; services it starts go with it."""
    bus = SessionBus()
    yield bus.address
    bus.close()


@pytest.fixture
def launcher_signals(session_bus):
    """The dock's LauncherEntry signals on the session bus, recorded."""
    recorder = SignalRecorder(session_bus, "com.canonical.Unity.LauncherEntry")
    yield recorder
    recorder.close()


@pytest.fixture
def page_server():
    server = PageServer()
    yield server
    server.close()


@pytest.fixture
def tray_host(session_bus):
    host = TrayHost(session_bus)
    yield host
    host.close()


@pytest.fixture
def other_window(x):
    """A window of another program, given the keyboard focus."""
    other = subprocess.Popen(["xmessage", "-geometry", "300x80+1300+850", "another program"],
                             env={"DISPLAY": x.display, "PATH": "/usr/bin:/bin"},
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    windows = []
    while not windows and time.monotonic() < deadline:
        windows = x.run("xdotool", "search", "--onlyvisible", "--class", "Xmessage", check=False).split()
        time.sleep(0.1)
    assert windows, "the other program showed no window"
    x.run("xdotool", "windowactivate", "--sync", windows[-1])
    yield int(windows[-1])
    other.kill()
    other.wait(10)


class Client:
    """Launches of the client under one throwaway home: its folders, its bus, its display."""

    def __init__(self, root: pathlib.Path, display: str, bus: str, executable: str):
        self.root = root
        self.executable = executable
        self.config = root / "config"
        self.data_folder = self.config / "Tavi"
        self.opened_log = root / "xdg-open.log"
        bin_dir = root / "bin"
        bin_dir.mkdir(parents=True, exist_ok=True)
        recorder = bin_dir / "xdg-open"
        recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{self.opened_log}"\n')
        recorder.chmod(0o755)
        (root / "home").mkdir(exist_ok=True)
        self.env = {
            "PATH": f"{bin_dir}:/usr/local/bin:/usr/bin:/bin",
            "HOME": str(root / "home"),
            "DISPLAY": display,
            "DBUS_SESSION_BUS_ADDRESS": bus,
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(root / "data"),
            "XDG_CACHE_HOME": str(root / "cache"),
            "LANG": "en_US.UTF-8",
            "NO_AT_BRIDGE": "1",
        }
        self.processes = []

    def start(self, *args: str, wrapper=()) -> subprocess.Popen:
        """Starts the client; a wrapper that execs it (taskset) keeps the process id the client's."""
        log = open(self.root / f"client-{len(self.processes)}.log", "wb")
        process = subprocess.Popen([*wrapper, self.executable, *args], env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT, cwd=self.root)
        self.processes.append(process)
        return process

    def run(self, *args: str, timeout=WAIT) -> subprocess.CompletedProcess:
        return subprocess.run([self.executable, *args], env=self.env, capture_output=True, timeout=timeout,
                              cwd=self.root)

    def opened(self) -> list[str]:
        return self.opened_log.read_text().splitlines() if self.opened_log.exists() else []

    def data_file(self, name: str) -> pathlib.Path:
        return self.data_folder / name

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait(10)


@pytest.fixture
def client(tmp_path, display, session_bus):
    assert TAVI, "TAVI_BIN names the client under test"
    launcher = Client(tmp_path, display, session_bus, TAVI)
    yield launcher
    launcher.stop_all()


def wait_exit(process: subprocess.Popen, timeout=WAIT) -> int:
    return process.wait(timeout)


def sha256_of(path: pathlib.Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def save_artifact(x: X, name: str) -> pathlib.Path:
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    path = ARTIFACTS / name
    x.screenshot(path)
    return path


def copy_executable(folder: pathlib.Path) -> pathlib.Path:
    """A copy of the client in `folder`, with the desktop module that it loads from there."""
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / "tavi"
    shutil.copy2(TAVI, target)
    shutil.copy2(pathlib.Path(TAVI).parent / "tavi-desktop.so", folder / "tavi-desktop.so")
    return target
