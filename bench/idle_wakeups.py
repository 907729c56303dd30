#!/usr/bin/env python3
"""The idle client beside a bare window: processor time and wake-ups of the whole process tree
(the client or the bare window with WebKit's web and network processes), over 30 s, with
push-to-talk off and on, and per thread.

    python3 bench/idle_wakeups.py [build/linux/src/main/tavi] [--seconds 30] [--runs 3] [--out FILE]

Each run starts the bare window (bench/bare_window.c), the client with push-to-talk off and the
client with push-to-talk on (the page switches it on; no key is touched), one after the other on
the same display and the same local page, lets each settle 40 s after its first frame and then
counts over the measured span. Wake-ups are voluntary context switches (a thread that slept and
was woken) from /proc/<pid>/task/*/status; involuntary ones are other load preempting a running
thread, and are left out. Processor time is utime + stime of every process of the tree.

The client's own threads are told from the libraries' by their stacks (gdb, batch mode): a thread
with a frame of the client's code (tavi::) is the main thread or one the client started.
Budgets: push-to-talk off, no wake-ups of the client's own threads; push-to-talk on, at most one a
second; the whole tree within 1.2 x the bare window.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import (Session, cpu_ticks, cpus_line, median, p90, process_name,  # noqa: E402
                             process_tree, thread_switches)

# The first seconds after the first frame hold the engine's start-up garbage collection, whose
# short-lived helper threads come and go between two snapshots of /proc: the span starts after it.
SETTLE = 40.0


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


def snapshot(root):
    tree = process_tree(root)
    return {pid: (process_name(pid), cpu_ticks(pid), thread_switches(pid)) for pid in tree}


def measure(session, which, ptt, seconds):
    home = session.new_home()
    mark = session.server.mark()
    process, _ = session.launch(which, home, ptt=ptt)
    try:
        session.server.wait("frame", start=mark)
        if ptt:
            session.server.wait("ptt-on", start=mark)
        time.sleep(SETTLE)
        before = snapshot(process.pid)
        time.sleep(seconds)
        after = snapshot(process.pid)
        own = own_threads(process.pid) if which == "client" else set()
    finally:
        session.stop(process)

    ticks = os.sysconf("SC_CLK_TCK")
    rows = []  # (process name, pid, thread name, tid, wake-ups)
    cpu = 0
    for pid, (name, cpu_after, threads_after) in after.items():
        _, cpu_before, threads_before = before.get(pid, (name, 0, {}))
        cpu += cpu_after - cpu_before
        for tid, (thread, switches) in threads_after.items():
            rows.append((name, pid, thread, tid, switches - threads_before.get(tid, (thread, 0))[1]))
    tree_wakeups = sum(row[4] for row in rows)
    own_wakeups = None if own is None else sum(row[4] for row in rows if row[3] in own)
    return {
        "cpu_percent": cpu / ticks / seconds * 100,
        "tree_per_second": tree_wakeups / seconds,
        "main_process_per_second": sum(row[4] for row in rows if row[1] == process.pid) / seconds,
        "own_per_second": None if own_wakeups is None else own_wakeups / seconds,
        "processes": sorted({(row[0], row[1]) for row in rows}, key=lambda p: p[1]),
        "rows": rows,
        "own": own or set(),
    }


def figures(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return f"median {median(values):8.2f}  p90 {p90(values):8.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tavi", nargs="?", default="build/linux/src/main/tavi")
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "3")))
    parser.add_argument("--out")
    args = parser.parse_args()

    subjects = [("bare window", "bare", False), ("client, push-to-talk off", "client", False),
                ("client, push-to-talk on", "client", True)]
    results = {label: [] for label, _, _ in subjects}
    session = Session(os.path.abspath(args.tavi))
    try:
        for _ in range(args.runs):
            for label, which, ptt in subjects:  # in turn, so all see the same machine state
                results[label].append(measure(session, which, ptt, args.seconds))
    finally:
        session.close()

    lines = [cpus_line("bench/idle_wakeups.py"),
             f"idle over {args.seconds:g} s after a {SETTLE:g} s settle, {args.runs} runs each, "
             "whole process tree (UI, web and network processes)"]
    for key, title in (("cpu_percent", "processor time, % of one core"), ("tree_per_second", "tree wake-ups / s"),
                       ("main_process_per_second", "UI process wake-ups / s"),
                       ("own_per_second", "client's own threads wake-ups / s")):
        lines.append(title)
        for label, _, _ in subjects:
            lines.append(f"  {label:<27} {figures([r[key] for r in results[label]])}")
    bare = median([r["cpu_percent"] for r in results["bare window"]])
    bare_wakeups = median([r["tree_per_second"] for r in results["bare window"]])
    for label in ("client, push-to-talk off", "client, push-to-talk on"):
        cpu = median([r["cpu_percent"] for r in results[label]])
        wakeups = median([r["tree_per_second"] for r in results[label]])
        lines.append(f"{label} / bare window (medians): processor time {cpu / bare if bare else float('nan'):.2f} x, "
                     f"wake-ups {wakeups / bare_wakeups if bare_wakeups else float('nan'):.2f} x (budget 1.2 x)")
    for label, _, _ in subjects:
        names = ", ".join(f"{name} ({pid})" for name, pid in results[label][-1]["processes"])
        lines.append(f"processes of the {label}: {names}")
    last = results["client, push-to-talk on"][-1]
    lines.append(f"per thread, last run of the client with push-to-talk on ({args.seconds:g} s; threads that woke, "
                 "and every thread of the client's own):")
    lines.append(f"  {'process':<22}{'thread':<18}{'tid':>8}  {'whose':<8}{'wake-ups':>9}")
    for name, _pid, thread, tid, wakeups in sorted(last["rows"], key=lambda row: (row[1], -row[4])):
        whose = "client" if tid in last["own"] else "library"
        if wakeups or whose == "client":
            lines.append(f"  {name:<22}{thread:<18}{tid:>8}  {whose:<8}{wakeups:>9}")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if args.out:
        with open(args.out, "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
