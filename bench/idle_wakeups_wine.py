#!/usr/bin/env python3
"""The Windows client idle under Wine, push-to-talk off: how often do its threads wake up over ten
seconds, and how large is tavi.exe? And with push-to-talk on: how often does its busiest thread
(the push-to-talk monitor, polling every 16 ms) wake, beside a floor program whose thread polls
the same key and calls Sleep(16)?

    python3 bench/idle_wakeups_wine.py [build/windows] [--seconds 10]

Starts the real tavi.exe, with the stand-in WebView2Loader.dll of the tests beside it, in a
throwaway Wine prefix on its own Xvfb with openbox; waits until the view is built (the stand-in's
log) and the start-up update check is over, then counts the context switches (voluntary and
involuntary, /proc/<pid>/task/*/status) of every thread of the tavi.exe process over the measured
span. Every thread of that process counts: the client's own (the main thread in GetMessageW, the
single-instance listener, the push-to-talk monitor on WaitOnAddress) and Wine's inside it.
wineserver is a process of its own, which wakes about 60 times a second with or without any
program; it is not counted.

With push-to-talk on (the page asks for it through the stand-in's control port), the 16 ms
period means about 62 wake-ups a second; the floor is a thread that calls GetAsyncKeyState and
Sleep(16) in a loop, built here with MinGW and run in the same prefix right after. Wine's
GetAsyncKeyState asks wineserver afresh every 50 ms or so, which adds its own wake-ups to both.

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

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "support" / "webview2_standin"))
from standin import StandIn  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import cpus_line  # noqa: E402

LOADER = "WebView2Loader.dll"
PUSH_TO_TALK_ON = "message - hotkey:ptt:1:KeyV"
PUSH_TO_TALK_OFF = "message - hotkey:ptt:0:KeyV"
SLEEP_FLOOR_SOURCE = r"""
#include <windows.h>
static DWORD WINAPI poll(void *unused) {
    (void)unused;
    for (;;) {
        GetAsyncKeyState('V');
        Sleep(16);
    }
}
int main(void) {
    CreateThread(NULL, 0, poll, NULL, 0, NULL);
    Sleep(INFINITE);
    return 0;
}
"""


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


def busiest_thread_rate(pid, seconds):
    """Wake-ups a second of the process's busiest thread over `seconds`."""
    before = thread_switches(pid)
    time.sleep(seconds)
    after = thread_switches(pid)
    return max(switches - before.get(tid, 0) for tid, switches in after.items()) / seconds


def sleep_floor(work, env, seconds):
    source = work / "sleep_floor.c"
    source.write_text(SLEEP_FLOOR_SOURCE)
    exe = work / "sleep_floor.exe"
    subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-o", str(exe), str(source)], check=True)
    floor = subprocess.Popen(["wine", str(exe)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)  # Wine's start-up is over
        return busiest_thread_rate(floor.pid, seconds)
    finally:
        floor.kill()
        floor.wait()


def sizes(exe, work):
    stripped = work / "tavi-stripped.exe"
    subprocess.run(["x86_64-w64-mingw32-strip", "-o", str(stripped), str(exe)], check=True)
    return exe.stat().st_size, stripped.stat().st_size


def main():
    print(cpus_line("bench/idle_wakeups_wine.py"))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build/windows")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--push-to-talk-seconds", type=float, default=5.0)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    exe = build / "src" / "main" / "tavi.exe"
    standin = build / "tests" / "webview2_standin" / LOADER

    work = pathlib.Path(tempfile.mkdtemp(prefix="tavi-idle-wine-"))
    started = []
    env = None
    control = None
    try:
        app = work / "app"
        app.mkdir()
        shutil.copy2(exe, app / "tavi.exe")
        shutil.copy2(standin, app / LOADER)
        xvfb, display = start_display()
        started.append(xvfb)
        started.append(subprocess.Popen(["openbox"], env={"DISPLAY": display, "PATH": "/usr/bin:/bin", "HOME": str(work)},
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        control = StandIn(work)
        log = control.log_path
        env = {"WINEPREFIX": str(work / "prefix"), "WINEDEBUG": "-all", "DISPLAY": display, "HOME": str(work),
               "PATH": "/usr/bin:/bin", "LANG": "en_US.UTF-8", **control.environment()}
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        client = subprocess.Popen(["wine", str(app / "tavi.exe")], env=env, cwd=app, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(client)
        control.accept(120)
        wait_for(lambda: log.exists() and '"call":"navigate"' in log.read_text(), "the view was not built")
        time.sleep(5)  # the start-up update check (after 1.5 s) is over

        before = thread_switches(client.pid)
        time.sleep(args.seconds)
        after = thread_switches(client.pid)
        control.command(PUSH_TO_TALK_ON)
        time.sleep(1)
        ours = busiest_thread_rate(client.pid, args.push_to_talk_seconds)
        control.command(PUSH_TO_TALK_OFF)
        floor = sleep_floor(work, env, args.push_to_talk_seconds)
        full, stripped = sizes(exe, work)

        print(f"idle tavi.exe under Wine, push-to-talk off, {args.seconds:g} s")
        print(f"{'tid':>8}  {'wake-ups':>9}")
        for tid, switches in sorted(after.items()):
            print(f"{tid:>8}  {switches - before.get(tid, 0):>9}")
        total = sum(switches - before.get(tid, 0) for tid, switches in after.items())
        print(f"threads of the tavi.exe process ({len(after)}): {total} wake-ups (goal: 0)")
        print(f"push-to-talk on, {args.push_to_talk_seconds:g} s: busiest thread of tavi.exe {ours:.0f} wake-ups/s; "
              f"a thread polling with Sleep(16) {floor:.0f} wake-ups/s (the 16 ms period: about 62)")
        print(f"tavi.exe: {full / 1e6:.2f} MB as built, {stripped / 1e6:.2f} MB without debug information "
              f"(goal: at most 1 MB)")
    finally:
        if control is not None:
            control.close()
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
