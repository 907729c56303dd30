#!/usr/bin/env python3
"""Push-to-talk on through the GlobalShortcuts portal, no key moving: wake-ups of the client's own
threads, and of every thread of its UI process, in a Wayland session, beside the same client with
push-to-talk off in the same session.

    /usr/bin/python3 bench/portal_wakeups.py [build/linux/src/main/tavi] [--seconds 30] [--runs 3] [--out FILE]

The session is the end-to-end layer's (tests/e2e): weston's headless backend with XWayland, a
private D-Bus session bus, the real xdg-desktop-portal frontend and the test backend that plays
the compositor. Each run starts the client on the benchmarks' timer-free page twice, in turn: once
left with push-to-talk off, once switching it on (KeyV); once the shortcut is bound, one press and release go through the portal
(so the path has answered), the client settles 5 s, and then the thread switches of its process
(/proc/<pid>/task/*/status, voluntary and involuntary) are counted over the span. A press after
the span proves the path was still live. The client's own threads are told from the libraries' by
their stacks (gdb), as in bench/idle_wakeups.py; the main thread is one of them, and what its
GLib main loop runs for the toolkit and the web engine wakes it with push-to-talk off too. Budget:
push-to-talk on through the portal adds no wake-up to the client's own threads, and the monitor
(tavi-ptt) has none (a D-Bus signal wakes it; nothing polls).
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

BENCH = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH))
sys.path.insert(0, str(BENCH.parent / "tests" / "e2e"))
sys.path.insert(0, str(BENCH.parent / "tests" / "support" / "python"))
from desktop_session import PageServer, cpus_line, median, p90, process_name, thread_switches  # noqa: E402
from idle_wakeups import own_threads  # noqa: E402
from servers import SessionBus  # noqa: E402
from shortcuts_backend import PortalFrontend, ShortcutsBackend, write_portal_folder  # noqa: E402
from wayland_session import Weston  # noqa: E402

SETTLE = 5.0
SHORTCUT_ID = "push-to-talk"


def press_and_release(server, backend, session):
    mark = server.mark()
    backend.press(session, SHORTCUT_ID)
    backend.release(session, SHORTCUT_ID)
    server.wait("ptt", start=mark, where=lambda r: r["active"] is False)


def measure(tavi, weston, bus, server, seconds, work, run, ptt):
    home = work / f"home-{run}"
    home.mkdir()
    backend = ShortcutsBackend(bus.address)
    runtime = work / f"portal-{run}"
    runtime.mkdir(mode=0o700)
    frontend = PortalFrontend(bus.address, write_portal_folder(work / f"portals-{run}"), str(runtime))
    env = {"PATH": "/usr/bin:/bin", "HOME": str(home), "DBUS_SESSION_BUS_ADDRESS": bus.address,
           "XDG_CONFIG_HOME": str(home / "config"), "XDG_DATA_HOME": str(home / "data"),
           "XDG_CACHE_HOME": str(home / "cache"), "LANG": "en_US.UTF-8", "NO_AT_BRIDGE": "1", **weston.session_env()}
    mark = server.mark()
    page = f"{server.origin}/{'?ptt=1' if ptt else ''}"
    process = subprocess.Popen([tavi, f"--manifest-url={server.origin}/manifest.txt", page],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        session = None
        if ptt:
            server.wait("ptt-on", start=mark)
            calls = backend.wait_for_calls(lambda c: any(m == "BindShortcuts" for m, _, _ in c), "BindShortcuts")
            session = [s for m, s, _ in calls if m == "BindShortcuts"][0]
            press_and_release(server, backend, session)
        else:
            server.wait("frame", start=mark)
        time.sleep(SETTLE)
        before = thread_switches(process.pid)
        time.sleep(seconds)
        after = thread_switches(process.pid)
        own = own_threads(process.pid)
        if ptt:
            press_and_release(server, backend, session)  # the path is still live
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)
        frontend.close()
        backend.close()
    rows = [(thread, tid, switches - before.get(tid, (thread, 0))[1]) for tid, (thread, switches) in after.items()]
    return {
        "own_per_second": None if own is None else sum(w for _, tid, w in rows if tid in own) / seconds,
        "process_per_second": sum(w for _, _, w in rows) / seconds,
        "rows": rows,
        "own": own or set(),
        "name": process_name(process.pid),
    }


def figures(values):
    values = [v for v in values if v is not None]
    return f"median {median(values):8.2f}  p90 {p90(values):8.2f}" if values else "n/a"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tavi", nargs="?", default="build/linux/src/main/tavi")
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "3")))
    parser.add_argument("--out")
    args = parser.parse_args()

    work = pathlib.Path(tempfile.mkdtemp(prefix="tavi-bench-portal-"))
    weston = Weston()
    bus = SessionBus()
    server = PageServer()
    subjects = [("push-to-talk off", False), ("push-to-talk on, portal", True)]
    results = {label: [] for label, _ in subjects}
    try:
        for run in range(args.runs):
            for label, ptt in subjects:  # in turn, so both see the same machine state
                results[label].append(measure(os.path.abspath(args.tavi), weston, bus, server, args.seconds, work,
                                              f"{run}-{int(ptt)}", ptt))
    finally:
        server.close()
        bus.close()
        weston.close()
        shutil.rmtree(work, ignore_errors=True)

    lines = [cpus_line("bench/portal_wakeups.py"),
             f"the client idle with push-to-talk off, then on through the GlobalShortcuts portal (weston headless + XWayland, xdg-desktop-portal "
             f"1.16 with the test backend), no key moving, {args.seconds:g} s after a {SETTLE:g} s settle, "
             f"{args.runs} runs each, off and on in turn"]
    for key, title in (("own_per_second", "client's own threads wake-ups / s"),
                       ("process_per_second", "UI process, every thread, wake-ups / s")):
        lines.append(title)
        for label, _ in subjects:
            lines.append(f"  {label:<26} {figures([r[key] for r in results[label]])}")
    last = results["push-to-talk on, portal"][-1]
    lines.append(f"per thread, last run with push-to-talk on ({args.seconds:g} s; threads that woke, and every thread of the client's own):")
    lines.append(f"  {'thread':<18}{'tid':>8}  {'whose':<8}{'wake-ups':>9}")
    for thread, tid, wakeups in sorted(last["rows"], key=lambda row: -row[2]):
        whose = "client" if tid in last["own"] else "library"
        if wakeups or whose == "client":
            lines.append(f"  {thread:<18}{tid:>8}  {whose:<8}{wakeups:>9}")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if args.out:
        with open(args.out, "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
