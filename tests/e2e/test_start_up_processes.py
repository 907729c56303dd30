"""What the client starts on its way to the first frame, traced with strace: with its tavi://
handler current (read from the mimeapps.list files, not asked of xdg-mime) it starts no program
besides the web engine's own processes; a handler that must be written is written with xdg-mime
once, after the page is up. A stand-in xdg-mime first on PATH records each run and hands it to
the real one."""

import os
import pathlib
import re
import signal
import time

from conftest import WAIT, wait_exit

# One trace file per process (-ff), so that no execve line is split by another process's; each
# line starts with its time (-ttt), which orders the programs across the files. Only execve stops
# the traced processes (--seccomp-bpf): stopping at every system call would slow the engine down.
EXECVE = re.compile(r'^(\d+\.\d+) execve\("((?:[^"\\]|\\.)*)", .* = 0$')
SET_DEFAULT = "default tavi-url-handler.desktop x-scheme-handler/tavi"


def install_recording_xdg_mime(client) -> pathlib.Path:
    record = client.root / "xdg-mime.log"
    stub = pathlib.Path(client.env["PATH"].split(":")[0]) / "xdg-mime"
    stub.write_text(f'#!/bin/sh\necho "$*" >> "{record}"\nexec /usr/bin/xdg-mime "$@"\n')
    stub.chmod(0o755)
    return record


def client_pid_under(tracer_pid: int, executable: str) -> int:
    """The client among strace's children: strace forks short-lived children of its own at its
    start, to probe what the kernel offers, so the first child is not always the client."""
    children = pathlib.Path(f"/proc/{tracer_pid}/task/{tracer_pid}/children")
    for _ in range(int(WAIT * 10)):
        for pid in children.read_text().split():
            try:
                if os.readlink(f"/proc/{pid}/exe") == executable:
                    return int(pid)
            except OSError:
                pass  # gone already, or not yet executing anything
        time.sleep(0.1)
    raise AssertionError("strace started no client")


def traced_run(client, page_server, x, trace: pathlib.Path, until=lambda: True):
    """One start of the client under strace, up to its page's load and `until`; then a SIGTERM,
    whose wind-down waits for the registration thread. The programs it executed, in order."""
    start = len(page_server.reports)
    trace.mkdir()
    tracer = client.start(f"{page_server.origin}/chat",
                          wrapper=("strace", "-f", "-ff", "-ttt", "-qq", "--seccomp-bpf", "-e", "trace=execve",
                                   "-e", "signal=none", "-o", str(trace / "process")))
    pid = client_pid_under(tracer.pid, client.executable)
    page_server.wait_loaded(start=start)
    x.wait_for_window(pid)
    for _ in range(int(WAIT * 10)):
        if until():
            break
        time.sleep(0.1)
    os.kill(pid, signal.SIGTERM)
    assert wait_exit(tracer) == 0
    executed = []
    for per_process in trace.iterdir():
        for line in per_process.read_text().splitlines():
            if match := EXECVE.match(line):
                executed.append((float(match.group(1)), match.group(2)))
    return [program for _, program in sorted(executed)]


def not_the_engines(programs, client):
    """What the client itself started: not the engine's processes, and not the transfer tool of the
    update check that start-up schedules 1.5 s after the start (a loaded machine may get there)."""
    return [p for p in programs
            if p != client.executable and "/webkit2gtk-" not in p and not p.endswith("/curl")]


def test_a_current_handler_starts_no_program_and_one_to_write_is_written_once(client, page_server, x):
    record = install_recording_xdg_mime(client)

    first = traced_run(client, page_server, x, client.root / "first.trace", until=record.exists)
    assert record.read_text().splitlines() == [SET_DEFAULT], "written without asking first"
    assert not_the_engines(first, client)[0].endswith("/bin/xdg-mime")
    web_process = next(i for i, p in enumerate(first) if p.endswith("/WebKitWebProcess"))
    assert first.index(not_the_engines(first, client)[0]) > web_process, "written once the page was under way"
    entry = client.root / "data" / "applications" / "tavi-url-handler.desktop"
    assert f"Exec={client.executable} -- %u" in entry.read_text()

    again = traced_run(client, page_server, x, client.root / "again.trace")
    assert not_the_engines(again, client) == [], again
    assert record.read_text().splitlines() == [SET_DEFAULT], "nothing asked of xdg-mime"
