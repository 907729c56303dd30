"""What each kind of start loads, and the two files of a Linux release. "--version" and a
hand-over to a running client load no desktop library and no libcrypto; the windowed start loads
the desktop module beside the executable, and when that is missing, from another build or cannot
be loaded it logs why and exits 0; without SHA-256 the single-instance service does not start.
The dynamic loader reports the files it loads (LD_DEBUG=files, one report per process)."""

import http.server
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "python"))
from servers import SessionBus, XServer  # noqa: E402

HANG_GUARD_SECONDS = 60
MODULE = "tavi-desktop.so"
# Libraries that only the windowed start, or a hash, may bring in.
LATE_LIBRARY = re.compile(r"gtk|gdk|webkit|javascriptcore|libX|glib|gio|gobject|crypto|ssl|tavi-desktop")
# The build identifier both files carry: the version, a dash and sixteen hex digits.
BUILD_ID = re.compile(rb"\d+\.\d+\.\d+-[0-9a-f]{16}\0")


@pytest.fixture
def env(tmp_path):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
                       XDG_DATA_HOME=str(tmp_path / "data"), XDG_CACHE_HOME=str(tmp_path / "cache"))
    return environment


@pytest.fixture
def release(tmp_path):
    """A folder holding just the two files of a Linux release; returns the executable's path."""
    folder = tmp_path / "release"
    folder.mkdir()
    shutil.copy2(os.environ["TAVI_BIN"], folder / "tavi")
    shutil.copy2(os.environ["TAVI_DESKTOP_MODULE"], folder / MODULE)
    return folder / "tavi"


def data_folder(env):
    return os.path.join(env["XDG_CONFIG_HOME"], "Tavi")


def window_failures(env):
    """The log's lines about the window not being made; none when there is no log."""
    path = os.path.join(data_folder(env), "tavi.log")
    log = open(path).read() if os.path.exists(path) else ""
    return [line for line in log.splitlines() if line.startswith("window create failed: ")]


def loaded_files(report_folder, pid):
    with open(os.path.join(report_folder, f"ld.{pid}")) as f:
        return re.findall(r"file=(\S+)", f.read())


def run_reporting_loads(env, tmp_path, executable, *args):
    reports = tmp_path / "ld-reports"
    reports.mkdir(exist_ok=True)
    process = subprocess.Popen([str(executable), *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, env=dict(env, LD_DEBUG="files", LD_DEBUG_OUTPUT=str(reports / "ld")))
    stdout, stderr = process.communicate(timeout=HANG_GUARD_SECONDS)
    return process.returncode, stdout, stderr, loaded_files(reports, process.pid)


def read_line(process):
    ready, _, _ = select.select([process.stdout], [], [], HANG_GUARD_SECONDS)
    assert ready, "hang guard: no line from the harness"
    return process.stdout.readline()


@pytest.fixture
def first_client(env):
    process = subprocess.Popen([os.environ["TAVI_SINGLE_INSTANCE_HARNESS"]], env=env, stdout=subprocess.PIPE,
                               text=True, bufsize=1)
    assert read_line(process) == "ready\n"
    yield process
    process.kill()
    process.wait()


def test_both_files_of_a_release_find_every_library_they_need(release):
    for path in (release, release.parent / MODULE):
        listing = subprocess.run(["ldd", str(path)], capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)
        assert listing.returncode == 0, listing.stderr
        assert "not found" not in listing.stdout, listing.stdout
        # One C++ runtime: the system's, in both.
        assert "libstdc++.so.6 => " in listing.stdout, listing.stdout
    executable_needs = subprocess.run(["ldd", str(release)], capture_output=True, text=True).stdout
    assert [line for line in executable_needs.splitlines() if LATE_LIBRARY.search(line)] == []


def test_the_version_query_loads_no_desktop_library(env, tmp_path, release):
    code, stdout, _, files = run_reporting_loads(env, tmp_path, release, "--version")
    assert (code, stdout) == (0, "tavi 0.5.0\n")
    assert files, "the loader reported nothing"
    assert [f for f in files if LATE_LIBRARY.search(f)] == []


def test_a_hand_over_loads_no_desktop_library(env, tmp_path, first_client, release):
    code, _, stderr, files = run_reporting_loads(env, tmp_path, release, "tavi://invite/lean")
    assert code == 0, stderr
    assert read_line(first_client) == "ShowWindow tavi://invite/lean\n"
    assert [f for f in files if LATE_LIBRARY.search(f)] == []


class PageSite:
    """A loopback web server that notes each page the client asks for."""

    def __init__(self):
        self.requested = threading.Event()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requested.set()
                body = b"<!doctype html><title>Tavi launch test</title><p>up</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.url = "http://127.0.0.1:%d/chat" % self.server.server_address[1]
        # shutdown() waits for the serving loop's next look at its flag: every 50 ms, not 500.
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Desktop:
    """A private Xvfb display and D-Bus session bus for one windowed start."""

    def __init__(self, env):
        self.x_server = XServer(screen="1280x800x24")
        try:
            self.bus = SessionBus()
        except Exception:
            self.x_server.close()
            raise
        self.env = dict(env, DISPLAY=self.x_server.display, DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                        NO_AT_BRIDGE="1")

    def describe(self):
        return f"{self.x_server.describe()}\n{self.bus.describe()}"

    def close(self):
        self.bus.close()
        self.x_server.close()


@pytest.fixture
def desktop(env):
    desktop = Desktop(env)
    yield desktop
    desktop.close()


def wait_for_page_request(site, client):
    """Whether the client asked for its page before it ended or the hang guard passed."""
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    while client.poll() is None and time.monotonic() < deadline:
        if site.requested.wait(0.1):
            return True
    return site.requested.is_set()


def test_the_windowed_start_from_the_release_folder_shows_the_page(desktop, release):
    site = PageSite()
    # Its own process group: the web engine's helper processes end with the client.
    with tempfile.TemporaryFile() as output:
        client = subprocess.Popen([str(release), site.url], env=desktop.env, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=output, start_new_session=True)
        try:
            asked = wait_for_page_request(site, client)
            if not asked or client.poll() is not None:
                output.seek(0)
                printed = output.read().decode(errors="replace")[-4000:] or "(nothing)"
                state = "still running" if client.poll() is None else f"exited with status {client.returncode}"
                pytest.fail(("the client never asked for its page" if not asked else "the client ended") +
                            f" (client {state}); its window failures: {window_failures(desktop.env)}; "
                            f"it printed: {printed}\n{desktop.describe()}")
        finally:
            try:
                os.killpg(client.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # the client and its helpers have all ended
            client.wait(HANG_GUARD_SECONDS)
            site.close()
    assert window_failures(desktop.env) == []


def other_build(module_bytes):
    """The module with another build identifier, as a module of another build would carry; and
    the two identifiers."""
    [ours] = BUILD_ID.findall(module_bytes)
    nonce = b"0" * 16 if not ours.endswith(b"0" * 16 + b"\0") else b"1" * 16
    theirs = ours[:-17] + nonce + b"\0"
    return module_bytes.replace(ours, theirs), ours[:-1].decode(), theirs[:-1].decode()


@pytest.mark.parametrize("fault", ["missing", "other build"])
def test_a_module_missing_or_from_another_build_is_logged_and_the_launch_exits_0(env, release, fault):
    module = release.parent / MODULE
    if fault == "missing":
        module.rename(release.parent.parent / MODULE)
        reason = re.escape(f"{module}: cannot open shared object file: No such file or directory")
    else:
        patched, ours, theirs = other_build(module.read_bytes())
        module.write_bytes(patched)
        reason = re.escape(f"{module} comes from another build (module {theirs}, executable {ours})")
    result = subprocess.run([str(release), "tavi://invite/lean"], env=env, capture_output=True, text=True,
                            timeout=HANG_GUARD_SECONDS)
    assert result.returncode == 0, result.stderr
    [failure] = window_failures(env)
    assert re.fullmatch("window create failed: cannot load tavi-desktop: " + reason, failure), failure


def stand_in_folder(tmp_path, library_name):
    """A folder for LD_LIBRARY_PATH in which `library_name` is a shared object that has none of
    the library's symbols."""
    folder = tmp_path / "stand-ins"
    folder.mkdir(exist_ok=True)
    shutil.copy(os.environ["TAVI_TEST_MODULE"], folder / library_name)
    return str(folder)


def test_a_desktop_module_that_cannot_be_loaded_is_logged_and_the_launch_exits_0(env, tmp_path, release):
    # libXi is one of the module's own dependencies; its stand-in leaves symbols unresolved.
    env = dict(env, LD_LIBRARY_PATH=stand_in_folder(tmp_path, "libXi.so.6"))
    result = subprocess.run([str(release), "tavi://invite/lean"], env=env, capture_output=True,
                            text=True, timeout=HANG_GUARD_SECONDS)
    assert result.returncode == 0, result.stderr
    failures = window_failures(env)
    assert len(failures) == 1, failures
    assert failures[0].startswith("window create failed: cannot load tavi-desktop: "), failures
    assert "undefined symbol" in failures[0], failures


def test_without_libcrypto_the_single_instance_service_starts_and_takes_a_hand_over(env, tmp_path, release):
    # The instance token's digest is the client's own code: a libcrypto that cannot serve stops
    # neither the service nor the later launch's hand-over.
    env = dict(env, LD_LIBRARY_PATH=stand_in_folder(tmp_path, "libcrypto.so.3"))
    service = subprocess.Popen([os.environ["TAVI_SINGLE_INSTANCE_HARNESS"]], env=env, stdout=subprocess.PIPE,
                               text=True, bufsize=1)
    try:
        assert read_line(service) == "ready\n"
        assert re.fullmatch(r"\d+ [0-9a-f]{32}\n", pathlib.Path(data_folder(env), "instance.txt").read_text())
        result = subprocess.run([str(release), "tavi://invite/lean"], env=env, capture_output=True, text=True,
                                timeout=HANG_GUARD_SECONDS)
        assert result.returncode == 0, result.stderr
        assert read_line(service) == "ShowWindow tavi://invite/lean\n"
    finally:
        service.kill()
        service.wait()
