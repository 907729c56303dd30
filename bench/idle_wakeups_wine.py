#!/usr/bin/env python3
"""The Windows client idle under Wine, push-to-talk off: how often do its threads wake up over ten
seconds, and how large is tavi.exe?

    python3 bench/idle_wakeups_wine.py [build/windows] [--seconds 10]

Starts the real tavi.exe, with the stand-in WebView2Loader.dll of the tests beside it, in a
throwaway Wine prefix on its own Xvfb with openbox; waits until the view is built (the stand-in's
log) and the start-up update check is over, then counts the context switches (voluntary and
involuntary, /proc/<pid>/task/*/status) of every thread of the tavi.exe process over the measured
span. Every thread of that process counts: the client's own (the main thread in GetMessageW, the
single-instance listener, the push-to-talk monitor on WaitOnAddress) and Wine's inside it.
wineserver is a process of its own, which wakes about 60 times a second with or without any
program; it is not counted.

The size is that of tavi.exe as built (static C++ runtime, with debug information) and without
its debug information (x86_64-w64-mingw32-strip), which is what a release ships.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

LOADER = "WebView2Loader.dll"


def thread_switches(pid):
    """{tid: context switches} of every thread of the process."""
    out = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            status = (task / "status").read_text()
        except OSError:
            continue
        fields = dict(line.split(":\t", 1) for line in status.splitlines() if ":\t" in line)
        out[int(task.name)] = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
    return out


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return xvfb, f":{number}"


def wait_for(predicate, what, seconds=120):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            sys.exit(f"hang guard: {what}")
        time.sleep(0.2)


def sizes(exe, work):
    stripped = work / "tavi-stripped.exe"
    subprocess.run(["x86_64-w64-mingw32-strip", "-o", str(stripped), str(exe)], check=True)
    return exe.stat().st_size, stripped.stat().st_size


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build/windows")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    exe = build / "src" / "main" / "tavi.exe"
    standin = build / "tests" / "webview2_standin" / LOADER

    work = pathlib.Path(tempfile.mkdtemp(prefix="tavi-idle-wine-"))
    started = []
    env = None
    try:
        app = work / "app"
        app.mkdir()
        shutil.copy2(exe, app / "tavi.exe")
        shutil.copy2(standin, app / LOADER)
        xvfb, display = start_display()
        started.append(xvfb)
        started.append(subprocess.Popen(["openbox"], env={"DISPLAY": display, "PATH": "/usr/bin:/bin", "HOME": str(work)},
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        log = work / "standin.log"
        env = {"WINEPREFIX": str(work / "prefix"), "WINEDEBUG": "-all", "DISPLAY": display, "HOME": str(work),
               "PATH": "/usr/bin:/bin", "LANG": "en_US.UTF-8",
               "WEBVIEW2_STANDIN_LOG": "Z:" + str(log).replace("/", "\\")}
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        client = subprocess.Popen(["wine", str(app / "tavi.exe")], env=env, cwd=app, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(client)
        wait_for(lambda: log.exists() and '"call":"navigate"' in log.read_text(), "the view was not built")
        time.sleep(5)  # the start-up update check (after 1.5 s) is over

        before = thread_switches(client.pid)
        time.sleep(args.seconds)
        after = thread_switches(client.pid)
        full, stripped = sizes(exe, work)

        print(f"idle tavi.exe under Wine, push-to-talk off, {args.seconds:g} s")
        print(f"{'tid':>8}  {'wake-ups':>9}")
        for tid, switches in sorted(after.items()):
            print(f"{tid:>8}  {switches - before.get(tid, 0):>9}")
        total = sum(switches - before.get(tid, 0) for tid, switches in after.items())
        print(f"threads of the tavi.exe process ({len(after)}): {total} wake-ups (goal: 0)")
        print(f"tavi.exe: {full / 1e6:.2f} MB as built, {stripped / 1e6:.2f} MB without debug information "
              f"(goal: at most 2 MB)")
    finally:
        for process in reversed(started):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if env is not None:
            subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=60)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
