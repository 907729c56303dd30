"""Fixtures for process tests of the updater: local release sites over HTTP and HTTPS with
switchable faults, a throwaway certificate authority handed to curl, and helpers that run the
real client (or the updater harness) and read its JSON status line."""

import hashlib
import http.server
import json
import os
import pathlib
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time

import pytest

# The release tool's own manifest writer (tools/make-release), so the sites publish what a release does.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools"))
from tavi_release import manifest as release_manifest  # noqa: E402

HANG_GUARD_SECONDS = 300
ENDLESS_GUARD = 256 * 1024 * 1024  # an endless body ends here if nothing stops it
BINARY = "tavi"
MODULE = "tavi-desktop.so"  # the desktop module, the release's loader file beside the binary


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def manifest_text(version, files):
    """A manifest.txt body as tools/make-release writes it: an optional version comment, then one
    line per (name, bytes)."""
    return release_manifest.manifest_text(version, files.items())


class ReleaseSite:
    """A loopback web server holding release files by path, each with an optional fault:
    ("404",), ("stall",) sends part of the body and then nothing, ("redirect", location),
    ("wrong", data) serves other bytes than those the manifest names, ("held", event) sends the
    headers and then the body only once the event is set, or ("endless",) streams a chunked body
    until the client goes away (or the hang guard's 256 MiB), then puts what it sent into
    `streamed[path]`."""

    def __init__(self, tls=None, host="127.0.0.1"):
        self.host = host
        self.files = {}
        self.faults = {}
        self.requests = []
        self.peers = []  # the client's (address, port) of each request, in the order of requests
        self.streamed = {}
        self._closing = threading.Event()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                site.requests.append(self.path)
                site.peers.append(self.client_address)
                path = self.path.split("?", 1)[0]
                fault = site.faults.get(path)
                if fault and fault[0] == "redirect":
                    self.send_response(302)
                    self.send_header("Location", fault[1])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if fault and fault[0] == "stall":
                    self.send_response(200)
                    self.send_header("Content-Length", "100000")
                    self.end_headers()
                    self.wfile.write(b"# version")
                    self.wfile.flush()
                    site._closing.wait(HANG_GUARD_SECONDS)
                    return
                if fault and fault[0] == "endless":
                    self.send_response(200)
                    self.send_header("Transfer-Encoding", "chunked")
                    self.end_headers()
                    chunk = b"%x\r\n%s\r\n" % (65536, b"#" * 65536)
                    sent = 0
                    try:
                        while sent < ENDLESS_GUARD and not site._closing.is_set():
                            self.wfile.write(chunk)
                            sent += 65536
                    except OSError:
                        pass  # the client went away: what it stopped for
                    site.streamed[path] = sent
                    self.close_connection = True
                    return
                body = site.files.get(path)
                if fault and fault[0] == "held":
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.flush()
                    fault[1].wait(HANG_GUARD_SECONDS)
                    self.wfile.write(body)
                    return
                if fault and fault[0] == "wrong":
                    body = fault[1]
                if body is None or (fault and fault[0] == "404"):
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.scheme = "http"
        if tls is not None:
            self.server.socket = tls.wrap_socket(self.server.socket, server_side=True)
            self.scheme = "https"
        self.port = self.server.server_address[1]
        # shutdown() waits for the serving loop's next look at its flag: every 50 ms, not 500.
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        self.thread.start()

    @property
    def authority(self):
        return "%s:%d" % (self.host, self.port)

    def url(self, path):
        return "%s://%s%s" % (self.scheme, self.authority, path)

    def publish(self, folder, version, files):
        """Puts manifest.txt and the files into `folder` (a path ending in "/")."""
        self.files[folder + "manifest.txt"] = manifest_text(version, files)
        for name, data in files.items():
            self.files[folder + name] = data

    def requested(self, path):
        return [r for r in self.requests if r.split("?", 1)[0] == path]

    def close(self):
        self._closing.set()
        self.server.shutdown()
        self.server.server_close()


def free_port():
    """A loopback port on which nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="session")
def certificates(tmp_path_factory):
    """A throwaway CA and a server certificate for localhost and 127.0.0.1 signed by it."""
    folder = tmp_path_factory.mktemp("ca")

    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Tavi test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "site.key", "-out", "site.csr", "-subj", "/CN=localhost")
    (folder / "site.ext").write_text("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                     "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "site.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "site.pem", "-days", "2", "-extfile", "site.ext")
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(folder / "site.pem", folder / "site.key")
    return {"ca": str(folder / "ca.pem"), "server_context": context}


@pytest.fixture
def sites():
    """Makes release sites; all are closed at the end of the test."""
    made = []

    def make(tls=None, host="127.0.0.1"):
        site = ReleaseSite(tls, host)
        made.append(site)
        return site

    yield make
    for site in made:
        site.close()


@pytest.fixture
def child_env(tmp_path, certificates):
    """The environment of every child: curl trusts the test CA, no proxy is used, and the
    per-user folders lie in the test's own folder."""
    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
    env["CURL_CA_BUNDLE"] = certificates["ca"]
    env["XDG_CONFIG_HOME"] = str(tmp_path / "config")
    env["XDG_DATA_HOME"] = str(tmp_path / "data")
    return env


@pytest.fixture
def client_bytes():
    with open(os.environ["TAVI_BIN"], "rb") as f:
        return f.read()


@pytest.fixture
def installed_client(tmp_path):
    """A copy of the real client in a folder of its own, where an update may replace it."""
    folder = tmp_path / "app"
    folder.mkdir()
    path = folder / BINARY
    shutil.copy2(os.environ["TAVI_BIN"], path)
    return path


@pytest.fixture
def module_bytes():
    with open(os.environ["TAVI_DESKTOP_MODULE"], "rb") as f:
        return f.read()


@pytest.fixture
def installed_release(installed_client):
    """The real client and its desktop module in a folder of their own; gives the client's path."""
    shutil.copy2(os.environ["TAVI_DESKTOP_MODULE"], installed_client.parent / MODULE)
    return installed_client


class Runner:
    def __init__(self, env):
        self.env = env

    def __call__(self, *command, cwd=None):
        return subprocess.run([str(c) for c in command], cwd=cwd, env=self.env, capture_output=True, text=True,
                              timeout=HANG_GUARD_SECONDS)

    def harness(self, primary, mirror_host, *client_args, executable=None, primary_address="192.0.2.10", cwd=None,
                release_public_key=None, limits=()):
        command = [os.environ["TAVI_UPDATER_HARNESS"], "--default-server-url=" + primary,
                   "--mirror-host=" + mirror_host, "--primary-address=" + primary_address, *limits]
        if release_public_key is not None:
            command.append("--release-public-key=" + release_public_key)
        if executable is not None:
            command.append("--executable=" + str(executable))
        return self(*command, "--", "tavi", *client_args, cwd=cwd)


@pytest.fixture
def run(child_env):
    return Runner(child_env)


STATUS_KEYS = ["ok", "error", "current_version", "remote_version", "manifest_url", "base_url", "mirror",
               "update_available", "primary", "sha256"]


def status_of(stdout):
    """The one status line, checked for its exact shape, as a dict."""
    assert stdout.endswith("\n") and stdout.count("\n") == 1, repr(stdout)
    pairs = json.loads(stdout, object_pairs_hook=list)
    assert [key for key, _ in pairs] == STATUS_KEYS
    status = dict(pairs)
    assert stdout == json.dumps(status, separators=(",", ":"), ensure_ascii=False) + "\n"
    return status


def wait_for_file(path, seconds=HANG_GUARD_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if path.exists() and path.stat().st_size > 0:
            time.sleep(0.1)
            return path.read_text()
        time.sleep(0.05)
    raise AssertionError("no %s after %s s" % (path, seconds))
