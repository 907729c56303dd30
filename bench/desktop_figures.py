#!/usr/bin/env python3
"""The client beside a bare window (bench/bare_window.c) on the same local page: memory after the
page has settled, time from exec to the window mapped and to the page's first frame after load
(cold and warm profile), and how fast a push-to-talk key press reaches the page.

    python3 bench/desktop_figures.py [build/linux/src/main/tavi] [--runs 5] [--presses 30] [--out FILE]

Memory (5 s after the first frame), summed over the process tree (UI, web and network
processes): RSS, Pss_Anon (smaps_rollup), and the distinct physical pages mapped anywhere in the
tree (pagemap; a page shared by two processes counts once; needs root, else n/a). Budget 1.2 x.
Then the UI process alone, mapping by mapping (smaps: a library's file, [heap], anonymous maps,
shared memory): the median RSS and anonymous KiB of each, where client and bare window differ by
256 KiB or more.

Start-up: "mapped" is the X server's MapNotify of the top-level window (no window manager on the
display), "first frame" the second animation frame after the page's load event, both from exec.
Cold: a new, empty profile; warm: the profile of the run before. Budget 1.1 x.

Push-to-talk: with the key switched on by the page, a key press is sent through XTEST (what
xdotool keydown does) and the time from just before the request to the page's wall-clock time at
the ptt event is taken; it includes the X server's share. The page's clock has about a
millisecond's resolution (a figure near 0 may come out negative), so the time until the page's
report of the event reached the bench's server (its fetch included) is given too, as an upper
bound. Budget: median 5 ms.
"""

import argparse
import ctypes
import ctypes.util
import os
import pathlib
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Session, cpus_line, median, p90, process_tree  # noqa: E402

SETTLE = 5.0
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")


def kib_field(text, field):
    for line in text.splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def resident_pfns(pid):
    """The physical frames of the process's resident pages; None when they read as 0 (not root)."""
    frames = set()
    try:
        smaps = pathlib.Path(f"/proc/{pid}/smaps").read_text()
        pagemap = open(f"/proc/{pid}/pagemap", "rb")
    except OSError:
        return frames
    with pagemap:
        start = end = None
        for line in smaps.splitlines():
            head = line.split()[0]
            if "-" in head and not head.endswith(":"):
                start, end = (int(part, 16) for part in head.split("-"))
            elif head == "Rss:" and int(line.split()[1]) > 0:
                pages = (end - start) // PAGE_SIZE
                pagemap.seek(start // PAGE_SIZE * 8)
                data = pagemap.read(pages * 8)
                for (entry,) in struct.iter_unpack("<Q", data):
                    if entry >> 63:  # present
                        frames.add(entry & ((1 << 55) - 1))
    if frames == {0}:
        return None
    return frames


def by_mapping(pid):
    """RSS and Anonymous KiB of each mapping of the process, summed by name."""
    totals = {}
    name = None
    for line in pathlib.Path(f"/proc/{pid}/smaps").read_text().splitlines():
        fields = line.split()
        if "-" in fields[0] and not fields[0].endswith(":"):
            name = fields[5] if len(fields) > 5 else "[anonymous]"
            if "/home-" in name and "/tavi-bench-" in name:  # each run's own profile files
                name = "(the profile's files)"
            totals.setdefault(name, [0, 0])
        elif fields[0] in ("Rss:", "Anonymous:"):
            totals[name][fields[0] == "Anonymous:"] += int(fields[1])
    return totals


def memory(session, which):
    home = session.new_home()
    mark = session.server.mark()
    process, _ = session.launch(which, home)
    try:
        session.server.wait("frame", start=mark)
        time.sleep(SETTLE)
        rss = pss_anon = 0
        frames = set()
        mappings = by_mapping(process.pid)
        for pid in process_tree(process.pid):
            try:
                rollup = pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text()
            except OSError:
                continue
            rss += kib_field(rollup, "Rss")
            pss_anon += kib_field(rollup, "Pss_Anon")
            pfns = resident_pfns(pid)
            frames = None if pfns is None or frames is None else frames | pfns
    finally:
        session.stop(process)
    return {"rss_mib": rss / 1024, "pss_anon_mib": pss_anon / 1024,
            "distinct_mib": None if frames is None else len(frames) * PAGE_SIZE / 2**20, "mappings": mappings}


def mapping_lines(client_runs, bare_runs):
    """The UI process's mappings whose median RSS differs by 256 KiB or more, largest first."""
    names = {name for run in client_runs + bare_runs for name in run["mappings"]}
    rows = []
    for name in names:
        ours = [median([run["mappings"].get(name, [0, 0])[i] for run in client_runs]) for i in (0, 1)]
        ref = [median([run["mappings"].get(name, [0, 0])[i] for run in bare_runs]) for i in (0, 1)]
        if abs(ours[0] - ref[0]) >= 256:
            rows.append((ours[0] - ref[0], ours[1] - ref[1], name))
    rows.sort(key=lambda row: -abs(row[0]))
    lines = ["UI process by mapping, client minus bare window, median KiB (RSS, of it anonymous)"]
    lines += [f"  {rss:+8.0f} {anonymous:+8.0f}  {name}" for rss, anonymous, name in rows]
    ours = median([sum(v[0] for v in run["mappings"].values()) for run in client_runs])
    ref = median([sum(v[0] for v in run["mappings"].values()) for run in bare_runs])
    lines.append(f"  UI process RSS: client {ours / 1024:.1f} MiB, bare window {ref / 1024:.1f} MiB")
    return lines


def start_up(session, which, home):
    mark, map_mark = session.server.mark(), session.maps.mark()
    process, exec_at = session.launch(which, home)
    try:
        frame = session.server.wait("frame", start=mark)
        mapped_at = session.maps.wait(map_mark)
        time.sleep(1)  # the profile is written before the next start reuses it
    finally:
        session.stop(process)
    return {"mapped_ms": (mapped_at - exec_at) * 1000, "frame_ms": frame["at"] - exec_at * 1000}


class XTest:
    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.connection = self.xlib.XOpenDisplay(display.encode())
        self.keycode = self.xlib.XKeysymToKeycode(self.connection, 0x76)  # XK_v

    def key(self, down):
        at = time.time()
        self.xtst.XTestFakeKeyEvent(self.connection, self.keycode, 1 if down else 0, 0)
        self.xlib.XSync(self.connection, 0)
        return at

    def close(self):
        self.xlib.XCloseDisplay(self.connection)


def push_to_talk_latency(session, presses):
    home = session.new_home()
    mark = session.server.mark()
    process, _ = session.launch("client", home, ptt=True)
    keys = XTest(session.display)
    latencies, reported = [], []
    try:
        session.server.wait("ptt-on", start=mark)
        time.sleep(1)
        for _ in range(presses):
            for down in (True, False):
                start = session.server.mark()
                sent = keys.key(down)
                event = session.server.wait("ptt", start=start, where=lambda r, d=down: r["active"] == d)
                if down:
                    latencies.append(event["at"] - sent * 1000)
                    reported.append(event["received"] - sent * 1000)
                time.sleep(0.05)
    finally:
        keys.close()
        session.stop(process)
    return latencies, reported


def line(label, values, unit):
    values = [v for v in values if v is not None]
    if not values:
        return f"  {label:<24} n/a"
    return f"  {label:<24} median {median(values):9.1f} {unit}  p90 {p90(values):9.1f} {unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tavi", nargs="?", default="build/linux/src/main/tavi")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "5")))
    parser.add_argument("--presses", type=int, default=30)
    parser.add_argument("--out")
    args = parser.parse_args()

    session = Session(os.path.abspath(args.tavi))
    subjects = (("bare window", "bare"), ("client", "client"))
    mem = {label: [] for label, _ in subjects}
    cold = {label: [] for label, _ in subjects}
    warm = {label: [] for label, _ in subjects}
    try:
        for _ in range(args.runs):
            for label, which in subjects:  # in turn, so both see the same machine state
                mem[label].append(memory(session, which))
            for label, which in subjects:
                home = session.new_home()
                cold[label].append(start_up(session, which, home))
                warm[label].append(start_up(session, which, home))
        latencies, reported = push_to_talk_latency(session, args.presses)
    finally:
        session.close()

    lines = [cpus_line("bench/desktop_figures.py"),
             f"memory {SETTLE:g} s after the first frame, whole process tree, {args.runs} runs each"]
    for key, title in (("rss_mib", "RSS, MiB"), ("pss_anon_mib", "Pss_Anon, MiB"),
                       ("distinct_mib", "distinct physical pages, MiB")):
        lines.append(title)
        for label, _ in subjects:
            lines.append(line(label, [r[key] for r in mem[label]], "MiB"))
        ours = median([r[key] for r in mem["client"] if r[key] is not None] or [float("nan")])
        ref = median([r[key] for r in mem["bare window"] if r[key] is not None] or [float("nan")])
        lines.append(f"  client / bare window: {ours / ref:.2f} x (budget 1.2 x)")
    lines += mapping_lines(mem["client"], mem["bare window"])
    for profile, table in (("cold", cold), ("warm", warm)):
        for key, title in (("mapped_ms", "exec to window mapped"), ("frame_ms", "exec to first frame after load")):
            lines.append(f"{title}, {profile} profile, {args.runs} runs each")
            for label, _ in subjects:
                lines.append(line(label, [r[key] for r in table[label]], "ms"))
            ours = median([r[key] for r in table["client"]])
            ref = median([r[key] for r in table["bare window"]])
            lines.append(f"  client / bare window: {ours / ref:.2f} x (budget 1.1 x)")
    lines.append(f"push-to-talk key press (XTEST) to the page's ptt event, {len(latencies)} presses")
    lines.append(line("at the page", latencies, "ms") + "  (budget: median 5 ms)")
    lines.append(line("report at the bench", reported, "ms") + "  (upper bound: the page's fetch included)")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if args.out:
        with open(args.out, "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
