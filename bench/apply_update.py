#!/usr/bin/env python3
"""Whole-process time of `tavi --apply-update --no-relaunch` of a release of 1, 16 and 200 MiB
from a loopback HTTP site, beside `curl -o` of the same file followed by
`openssl dgst -sha256` of it, alternating in the same run (budget: at most 1.0 x). The client
also fetches the manifest, hashes its running executable, flushes the download to the disk and
swaps it in; a second reference adds `sync` of the downloaded file, the flush alone, to show
what the flush costs.

usage: apply_update.py <tavi> [--runs N] [--sizes 1,16,200] [--folder DIR] [--out FILE]
"""
import argparse
import hashlib
import http.server
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

MIB = 1024 * 1024


class Site:
    """A loopback HTTP server holding files in memory by path."""

    def __init__(self):
        self.files = {}
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                body = site.files.get(self.path.split("?", 1)[0])
                if body is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(memoryview(body))

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def wall_ms(argv, env):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=True)
    return (time.perf_counter() - start) * 1000.0


def figures(tavi, size_mib, runs, folder, site, env):
    payload = os.urandom(size_mib * MIB)
    site.files["/rel/tavi"] = payload
    site.files["/rel/manifest.txt"] = b"# version: 9.0.0\n%s  tavi\n" % hashlib.sha256(payload).hexdigest().encode()
    manifest_url = site.url("/rel/manifest.txt")
    file_url = site.url("/rel/tavi")
    ours, reference, reference_sync = [], [], []
    for i in range(runs):  # alternating, so all see the same machine state
        app = os.path.join(folder, "app%d" % i)
        os.mkdir(app)
        client = os.path.join(app, "tavi")
        shutil.copy2(tavi, client)
        ours.append(wall_ms([client, "--apply-update", "--no-relaunch", "--manifest-url=" + manifest_url], env))
        shutil.rmtree(app)
        dest = os.path.join(folder, "download.bin")
        reference.append(wall_ms(["curl", "-fsSL", "-o", dest, file_url], env) +
                         wall_ms(["openssl", "dgst", "-sha256", dest], env))
        os.remove(dest)
        reference_sync.append(wall_ms(["curl", "-fsSL", "-o", dest, file_url], env) +
                              wall_ms(["openssl", "dgst", "-sha256", dest], env) + wall_ms(["sync", dest], env))
        os.remove(dest)
    o, r, s = (statistics.median(x) for x in (ours, reference, reference_sync))
    return (f"{size_mib:4d} MiB, {runs} runs: --apply-update median {o:8.1f} ms; curl -o + openssl dgst "
            f"median {r:8.1f} ms; ratio {o / r:.2f} x (budget: at most 1.00 x); "
            f"with sync of the file {s:8.1f} ms, ratio {o / s:.2f} x")


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("tavi")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="1,16,200")
    parser.add_argument("--folder", default=None)
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    site = Site()
    lines = []
    try:
        with tempfile.TemporaryDirectory(dir=args.folder) as folder:
            env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
            env["XDG_CONFIG_HOME"] = env["XDG_DATA_HOME"] = os.path.join(folder, "user")
            for size in (int(s) for s in args.sizes.split(",")):
                line = figures(os.path.abspath(args.tavi), size, args.runs, folder, site, env)
                print(line, flush=True)
                lines.append(line)
    finally:
        site.close()
    if args.out:
        with open(args.out, "w") as f:
            cpus = len(os.sched_getaffinity(0))
            f.write("apply-update from loopback, files on %s, %d CPUs this run may use\n" %
                    (args.folder or tempfile.gettempdir(), cpus))
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
