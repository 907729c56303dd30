"""Closing the client ends the process cleanly every time, also under load.

A close without a tray icon once returned from main into exit() while the push-to-talk thread
was closing its X connection, and the process died with a signal now and then (about one run in
twelve under load). Here 100 starts and closes run on two cores, several clients at once, with
push-to-talk switched on so that its thread polls its X connection; every exit code must be 0.

Each client running at the same time has a display (and window manager) of its own: with several
clients coming and going on one server, a server grab now and then held every other client's
requests for longer than the hang guards.
"""

import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import time

from conftest import Client, WAIT, virtual_display
from x11 import X

STARTS = int(os.environ.get("TAVI_E2E_EXIT_STARTS", "100"))
AT_ONCE = 4
# Two of the cores this test may use (not cores 0 and 1 as such: a run pinned elsewhere would put
# the clients on cores that other work loads).
CORES = ",".join(str(core) for core in sorted(os.sched_getaffinity(0))[:2])
STALLED = "stalled"
# Now and then, with several clients starting on two cores, the X server stops answering every
# client during one client's start-up (xdpyinfo gets no reply either) and no window shows. That
# run is no close at all: its client is killed, its display replaced, and the run done again,
# a bounded number of times. Every close that happened must end with 0.
MAX_STALLED_STARTS = 10


def wait_for_window(x, process):
    """The client's window; None when the process ended first; STALLED when no window showed
    within the hang guard. Each search has a bound of its own and is retried."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return None
        try:
            out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(process.pid), "--name", "^Tavi$"],
                                 env={"DISPLAY": x.display, "PATH": "/usr/bin:/bin"}, capture_output=True,
                                 text=True, timeout=10).stdout.split()
        except subprocess.TimeoutExpired:
            continue
        if out:
            return int(out[0])
        time.sleep(0.1)
    return STALLED


def close_window(x, window):
    """Asks the window manager to close the window. The request runs in a child process with a
    bound, retried: a stalled request of the test must not pass for a client that does not exit."""
    request = (f"import sys; sys.path.insert(0, {str(pathlib.Path(__file__).parent)!r}); "
               f"from x11 import X; X({x.display!r}).close({window})")
    deadline = time.monotonic() + 2 * WAIT
    while time.monotonic() < deadline:
        try:
            subprocess.run(["/usr/bin/python3", "-c", request], check=True, timeout=10)
            return
        except subprocess.TimeoutExpired:
            continue
    raise AssertionError(f"could not ask the window manager to close window {window}")


def start_and_close(root, display, bus, page_server, x, executable):
    client = Client(root, display, bus, executable)
    try:
        mark = page_server.mark()
        process = client.start()
        window = wait_for_window(x, process)
        if window is None:
            return process.returncode, root  # ended before it showed a window
        if window == STALLED:
            return STALLED, root
        # Push-to-talk on keeps its thread polling the X server up to the close. Under load the
        # engine now and then fails a page load of its own accord; the close is tested all the same.
        try:
            page = page_server.wait_for(lambda r: r["kind"] == "loaded" and r["href"].endswith(f"/{root.name}"),
                                        f"the page of {root.name}", timeout=15, start=mark)
            page_server.post(page["loadId"], "hotkey:ptt:1:KeyB")
        except AssertionError:
            pass
        close_window(x, window)
        return process.wait(WAIT), root
    finally:
        client.stop_all()


def test_a_hundred_starts_and_closes_on_two_cores_all_exit_with_zero(tmp_path, session_bus, page_server):
    taskset = shutil.which("taskset")
    assert taskset, "taskset (util-linux) pins the clients to two cores"
    launcher = tmp_path / "pinned-tavi"
    launcher.write_text(f'#!/bin/sh\nexec "{taskset}" -c {CORES} "{os.environ["TAVI_BIN"]}" "$@"\n')
    launcher.chmod(0o755)

    stalled = []

    def worker(first):
        codes = []
        pending = list(range(first, STARTS, AT_ONCE))
        while pending:
            with virtual_display() as display:
                x = X(display)
                while pending:
                    index = pending[0]
                    root = tmp_path / f"run{index}-{len(stalled)}"
                    # Each run's own data folder, with its own server: no run hands over to another.
                    (root / "config" / "Tavi").mkdir(parents=True)
                    (root / "config" / "Tavi" / "server_url.txt").write_text(f"{page_server.origin}/{root.name}")
                    code, root = start_and_close(root, display, session_bus, page_server, x, str(launcher))
                    if code == STALLED:
                        stalled.append(root.name)
                        assert len(stalled) <= MAX_STALLED_STARTS, f"too many starts without a window: {stalled}"
                        break  # a fresh display for the next try
                    codes.append((code, root))
                    pending.pop(0)
        return codes

    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
        codes = [code for worker_codes in pool.map(worker, range(AT_ONCE)) for code in worker_codes]
    print(f"{STARTS} starts and closes; starts retried after the X server stalled: {len(stalled)}")
    assert len(codes) == STARTS
    failed = [(code, (root / "client-0.log").read_text(errors="replace")[-2000:]) for code, root in codes if code != 0]
    assert failed == [], f"{len(failed)} of {STARTS} runs ended with another code than 0"
