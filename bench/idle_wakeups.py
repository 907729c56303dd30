#!/usr/bin/env python3
"""Idle client, push-to-talk off: how often do the client's threads wake up, and how much processor
time does the process use, over ten seconds?

    python3 bench/idle_wakeups.py [build/linux/src/main/tavi] [--seconds 10]

Starts the client under its own Xvfb and D-Bus session bus with throwaway XDG folders, on a static
local page (no timers, no polling) and a local manifest that offers no update, waits until the
page has loaded and the start-up update check is over, then counts context switches (voluntary
and involuntary, from /proc/<pid>/task/*/status) per thread over the measured span.

Which threads are the client's own is read off their stacks after the measurement (gdb, batch
mode): a thread with a frame of the client's code (tavi::) is the main thread or one the client
started; the rest belong to GLib, GTK, JavaScriptCore and WebKit, several of which keep the
process's name. The web engine's own processes (WebKitWebProcess, WebKitNetworkProcess) are not
counted.
"""

import argparse
import http.server
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>idle</title></head>
<body style="background:#101216;color:#e6eaf0">idle page
<script>fetch('/loaded', { method: 'POST' });</script></body></html>"""
MANIFEST = b"# version: 0.5.0\n"


def serve():
    loaded = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = MANIFEST if self.path.startswith("/manifest.txt") else PAGE
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            loaded.set()
            self.send_response(204)
            self.end_headers()

        def log_message(self, *args):
            pass

    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd, loaded


def thread_counters(pid):
    """{tid: (name, context switches, cpu ticks)} of every thread of the process."""
    out = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            status = (task / "status").read_text()
            stat = (task / "stat").read_text()
        except OSError:
            continue
        fields = dict(line.split(":\t", 1) for line in status.splitlines() if ":\t" in line)
        switches = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
        after_name = stat.rsplit(")", 1)[1].split()
        ticks = int(after_name[11]) + int(after_name[12])  # utime + stime
        out[int(task.name)] = (fields["Name"].strip(), switches, ticks)
    return out


def own_threads(pid):
    """The ids of the threads whose stack holds a frame of the client's own code; None without gdb."""
    if shutil.which("gdb") is None:
        return None
    out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"], capture_output=True,
                         text=True, timeout=120).stdout
    own = set()
    for block in re.split(r"\n(?=Thread \d+ )", out):
        match = re.match(r"Thread \d+ \(Thread 0x[0-9a-f]+ \(LWP (\d+)\)", block)
        if match and "tavi::" in block:
            own.add(int(match.group(1)))
    return own


def start_display(work):
    fifo = work / "display.fifo"
    os.mkfifo(fifo)
    xvfb = subprocess.Popen(["sh", "-c", f"exec Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>'{fifo}'"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(fifo) as reader:
        number = reader.readline().strip()
    return xvfb, f":{number}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tavi", nargs="?", default="build/linux/src/main/tavi")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    work = pathlib.Path(tempfile.mkdtemp(prefix="tavi-idle-"))
    started = []
    httpd, loaded = serve()
    try:
        xvfb, display = start_display(work)
        started.append(xvfb)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        started.append(bus)
        address = bus.stdout.readline().strip()
        origin = f"http://127.0.0.1:{httpd.server_address[1]}"
        env = {"PATH": "/usr/bin:/bin", "HOME": str(work), "DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": address,
               "XDG_CONFIG_HOME": str(work / "config"), "XDG_DATA_HOME": str(work / "data"),
               "XDG_CACHE_HOME": str(work / "cache"), "LANG": "en_US.UTF-8", "NO_AT_BRIDGE": "1"}
        client = subprocess.Popen([args.tavi, f"--manifest-url={origin}/manifest.txt", f"{origin}/"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(client)
        if not loaded.wait(60):
            sys.exit("the page did not load in the client")
        time.sleep(5)  # the start-up update check (after 1.5 s) and the first paint are over

        ticks_per_second = os.sysconf("SC_CLK_TCK")
        before = thread_counters(client.pid)
        time.sleep(args.seconds)
        after = thread_counters(client.pid)

        ours = own_threads(client.pid)

        rows = []
        for tid, (name, switches, ticks) in sorted(after.items()):
            old = before.get(tid, (name, 0, 0))
            whose = "?" if ours is None else ("client" if tid in ours else "library")
            rows.append((name, tid, whose, switches - old[1], ticks - old[2]))
        cpu = sum(row[4] for row in rows) / ticks_per_second / args.seconds * 100

        print(f"idle client, push-to-talk off, {args.seconds:g} s")
        print(f"{'thread':<20}{'tid':>8}  {'whose':<8}{'wake-ups':>9}")
        for name, tid, whose, wakeups, _ in rows:
            print(f"{name:<20}{tid:>8}  {whose:<8}{wakeups:>9}")
        for whose in ("client", "library", "?"):
            group = [row for row in rows if row[2] == whose]
            if group:
                print(f"{whose} threads ({len(group)}): {sum(row[3] for row in group)} wake-ups")
        print(f"processor time of the client process: {cpu:.2f} %")
    finally:
        for process in reversed(started):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        httpd.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
