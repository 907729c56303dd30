"""What the desktop benchmarks share: a display, a session bus, a local page that reports back,
the client and the bare reference window (bench/bare_window.c), and readings of a process tree.

The display is Xvfb without a window manager, so a window maps as soon as its program maps it;
the page server is on 127.0.0.1. The page reports its load, its first frame after load (the
second animation frame after the load event) and every push-to-talk event, each with the page's
wall-clock time (performance.timeOrigin + performance.now()). It runs no timers of its own.
"""

import ctypes
import ctypes.util
import http.server
import json
import math
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time

PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>bench</title></head>
<body style="margin:0;background:#101216;color:#e6eaf0;font:16px sans-serif">bench page
<script>
  function now() { return performance.timeOrigin + performance.now(); }
  function report(kind, data) {
    fetch('/report', { method: 'POST', body: JSON.stringify(Object.assign({ kind: kind }, data || {})) });
  }
  window.__taviDesktopEvent = function (event) {
    if (event.type === 'ptt') report('ptt', { active: event.active, at: now() });
  };
  window.addEventListener('load', function () {
    var loaded = now();
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      report('frame', { loaded: loaded, at: now() });
      if (location.search.indexOf('ptt=1') >= 0 && window.taviDesktop) {
        window.taviDesktop.setGlobalHotkeys({ pttEnabled: true, pttKey: 'KeyV' });
        report('ptt-on', {});
      }
    }); });
  });
</script></body></html>"""
MANIFEST = b"# version: 0.5.0\n"
BENCH = pathlib.Path(__file__).resolve().parent


def median(values):
    return statistics.median(values) if values else float("nan")


def p90(values):
    """Nearest-rank 90th percentile."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[max(0, math.ceil(0.9 * len(ordered)) - 1)]


def build_bare_window(folder):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], capture_output=True,
                           text=True, check=True).stdout.split()
    program = pathlib.Path(folder) / "bare_window"
    subprocess.run([shutil.which("cc") or "gcc", "-O2", "-o", str(program), str(BENCH / "bare_window.c"), *flags],
                   check=True)
    return program


class PageServer:
    def __init__(self):
        self.reports = []
        self.lock = threading.Condition()
        self.pages = {"/manifest.txt": MANIFEST}  # path -> body; every other path is PAGE
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = server.pages.get(self.path.partition("?")[0], PAGE)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                report = json.loads(body)
                report["received"] = time.time() * 1000  # the bench's clock, milliseconds
                with server.lock:
                    server.reports.append(report)
                    server.lock.notify_all()
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def mark(self):
        with self.lock:
            return len(self.reports)

    def wait(self, kind, start=0, timeout=60.0, where=None):
        with self.lock:
            found = []

            def seen():
                found[:] = [r for r in self.reports[start:] if r["kind"] == kind and (where is None or where(r))]
                return bool(found)

            if not self.lock.wait_for(seen, timeout):
                raise RuntimeError(f"no {kind} report")
            return found[0]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class MapWatcher:
    """Wall-clock times at which top-level windows were mapped, read from the X server's MapNotify
    events on the root window (no window manager: a window maps when its program maps it)."""

    class _MapEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                    ("override_redirect", ctypes.c_int)]

    _IO_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)

    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.xlib.XFlush.argtypes = [ctypes.c_void_p]
        # When the display goes at the end, Xlib's own handler would end the whole process.
        self._on_io_error = MapWatcher._IO_ERROR_HANDLER(lambda _display: threading.Event().wait() or 0)
        self.xlib.XSetIOErrorHandler(self._on_io_error)
        self.connection = self.xlib.XOpenDisplay(display.encode())
        self.xlib.XSelectInput(self.connection, self.xlib.XDefaultRootWindow(self.connection), 1 << 19)
        self.xlib.XFlush(self.connection)
        self.maps = []
        self.lock = threading.Condition()
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        buffer = (ctypes.c_long * 24)()
        while True:
            self.xlib.XNextEvent(self.connection, buffer)
            at = time.time()
            event = MapWatcher._MapEvent.from_buffer(buffer)
            if event.type == 19 and not event.override_redirect:  # MapNotify
                with self.lock:
                    self.maps.append(at)
                    self.lock.notify_all()

    def mark(self):
        with self.lock:
            return len(self.maps)

    def wait(self, start, timeout=60.0):
        with self.lock:
            if not self.lock.wait_for(lambda: len(self.maps) > start, timeout):
                raise RuntimeError("no window was mapped")
            return self.maps[start]


class Session:
    """Xvfb, a D-Bus session bus and the page server, for the life of one benchmark script."""

    def __init__(self, tavi):
        self.tavi = tavi
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="tavi-bench-"))
        self.started = []
        self.server = PageServer()
        read_end, write_end = os.pipe()
        # -noreset: a client leaving must not reset the server under the next one to connect.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten",
                                 "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            self.display = ":" + reader.readline().strip()
        self.started.append(xvfb)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        self.started.append(bus)
        self.bus = bus.stdout.readline().strip()
        self.bare = build_bare_window(self.work)
        self.maps = MapWatcher(self.display)
        self.homes = 0

    def close(self):
        for process in reversed(self.started):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def new_home(self):
        self.homes += 1
        home = self.work / f"home-{self.homes}"
        home.mkdir()
        return home

    def env(self, home, extra=None):
        env = {"PATH": "/usr/bin:/bin", "HOME": str(home), "DISPLAY": self.display,
               "DBUS_SESSION_BUS_ADDRESS": self.bus, "XDG_CONFIG_HOME": str(home / "config"),
               "XDG_DATA_HOME": str(home / "data"), "XDG_CACHE_HOME": str(home / "cache"), "LANG": "en_US.UTF-8",
               "NO_AT_BRIDGE": "1"}
        env.update(extra or {})
        return env

    def launch(self, which, home, ptt=False, path="/", answer=False):
        """Starts the client or the bare window on the page; returns (process, exec wall time).
        With `answer` the bare window answers the page's requests as the client's bridge does."""
        url = f"{self.server.origin}{path}{'?ptt=1' if ptt else ''}"
        if which == "client":
            argv = [self.tavi, f"--manifest-url={self.server.origin}/manifest.txt", url]
        else:
            argv = [str(self.bare), url, str(home / "bare-profile"), *(["--answer"] if answer else [])]
        at = time.time()
        process = subprocess.Popen(argv, env=self.env(home), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        return process, at

    def stop(self, process):
        tree = process_tree(process.pid)
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)
        for pid in tree:
            if pid != process.pid:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def process_tree(pid):
    """The process and all its descendants (the web engine's web and network processes)."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(children.get(current, []))
    return tree


def process_name(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def cpu_ticks(pid):
    """utime + stime of the whole process, its ended threads included."""
    try:
        fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return 0
    return int(fields[11]) + int(fields[12])


def cpus_line(script):
    """The first line of a results file: the script, the processors this run may use (its affinity,
    not the machine's count) and the time."""
    cpus = sorted(os.sched_getaffinity(0))
    return f"# {script}, {len(cpus)} CPUs usable ({','.join(map(str, cpus))}), {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}"


def thread_switches(pid):
    """{tid: (thread name, voluntary context switches)} of every thread of the process: the times
    a thread went to sleep and was woken. Involuntary switches are other load preempting it."""
    out = {}
    try:
        tasks = list(pathlib.Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return out
    for task in tasks:
        try:
            status = (task / "status").read_text()
        except OSError:
            continue
        fields = dict(line.split(":\t", 1) for line in status.splitlines() if ":\t" in line)
        out[int(task.name)] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]))
    return out
