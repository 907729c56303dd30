#!/usr/bin/env python3
"""Whole-process time of `--check-update` with a release key built in beside the same check
without one, alternating in the same run, against a loopback HTTPS site (a throwaway CA handed
to curl; the server answers without Nagle's delay, so that its own write pattern costs nothing).
Goal: the signed check within 1.1 x the unsigned one (manifest and signature over one
connection, one TLS handshake).

usage: signed_check.py <updater_harness> [--runs N] [--out FILE]
"""
import argparse
import hashlib
import http.server
import os
import pathlib
import socketserver
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOOLS = pathlib.Path(__file__).resolve().parents[1] / "tools"
sys.path.insert(0, str(TOOLS))
from tavi_release import signing  # noqa: E402


def certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=bench CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "site.key", "-out", "site.csr", "-subj", "/CN=localhost")
    (folder / "site.ext").write_text("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                     "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "site.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "site.pem", "-days", "2", "-extfile", "site.ext")
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(folder / "site.pem", folder / "site.key")
    return context


def serve(files, context):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def do_GET(self):
            body = files.get(self.path.split("?", 1)[0])
            self.send_response(200 if body is not None else 404)
            self.send_header("Content-Length", str(len(body or b"")))
            self.end_headers()
            self.wfile.write(body or b"")

    socketserver.TCPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("harness")
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(temporary)
        context = certificates(folder)
        key = subprocess.run([sys.executable, str(TOOLS / "make-signing-key"), str(folder / "release.key")],
                             capture_output=True, text=True, check=True).stdout.strip()
        build = b"\x7fELF pretend build 0.6.0"
        manifest = b"# version: 0.6.0\n%s  tavi\n" % hashlib.sha256(build).hexdigest().encode()
        files = {"/dl/manifest.txt": manifest, "/dl/tavi": build,
                 "/dl/manifest.txt.sig": signing.signature_text(folder / "release.key", manifest)}
        server = serve(files, context)
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env["CURL_CA_BUNDLE"] = str(folder / "ca.pem")
        command = [args.harness, "--default-server-url=https://localhost:%d" % server.server_address[1],
                   "--mirror-host=127.0.0.1:1", "--primary-address=192.0.2.10"]

        def check(extra):
            start = time.perf_counter()
            done = subprocess.run(command + extra + ["--", "tavi", "--check-update"], env=env, capture_output=True,
                                  text=True)
            elapsed = (time.perf_counter() - start) * 1000.0
            if '"ok":true' not in done.stdout:
                raise SystemExit("the check failed: " + done.stdout + done.stderr)
            return elapsed

        unsigned, signed = [], []
        for _ in range(args.runs):  # alternating, so both see the same machine state
            unsigned.append(check([]))
            signed.append(check(["--release-public-key=" + key]))
        server.shutdown()
    u, s = statistics.median(unsigned), statistics.median(signed)
    line = (f"--check-update over loopback HTTPS, {args.runs} runs each: unsigned median {u:.1f} ms, "
            f"with the release key (manifest and signature) median {s:.1f} ms; ratio {s / u:.2f} x (goal: at most 1.10 x)")
    print(line)
    if args.out:
        with open(args.out, "w") as f:
            f.write("%s\nCPUs this run may use: %d\n" % (line, len(os.sched_getaffinity(0))))


if __name__ == "__main__":
    main()
