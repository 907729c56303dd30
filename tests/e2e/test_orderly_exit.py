"""Closing the client ends the process cleanly every time, also under load.

A close without a tray icon once returned from main into exit() while the push-to-talk thread
was closing its X connection, and the process died with a signal now and then (about one run in
twelve under load). Here 100 starts and closes run on two cores, several clients at once, with
push-to-talk switched on so that its thread holds an X connection; every exit code must be 0.
"""

import concurrent.futures
import os
import shutil
import threading

from conftest import Client, WAIT

STARTS = int(os.environ.get("TAVI_E2E_EXIT_STARTS", "100"))
AT_ONCE = 4
CORES = "0,1"
X_REQUESTS = threading.Lock()  # the test's own libX11 calls are not made thread-safe


def start_and_close(root, display, bus, page_server, x, executable):
    client = Client(root, display, bus, executable)
    try:
        mark = page_server.mark()
        process = client.start()
        window = x.wait_for_window(process.pid)
        page = page_server.wait_loaded(start=mark, href_part=f"/{root.name}")
        page_server.post(page["loadId"], "hotkey:ptt:1:KeyB")
        with X_REQUESTS:
            x.close(window)
        return process.wait(WAIT)
    finally:
        client.stop_all()


def test_a_hundred_starts_and_closes_on_two_cores_all_exit_with_zero(tmp_path, display, session_bus, page_server, x):
    taskset = shutil.which("taskset")
    assert taskset, "taskset (util-linux) pins the clients to two cores"
    launcher = tmp_path / "pinned-tavi"
    launcher.write_text(f'#!/bin/sh\nexec "{taskset}" -c {CORES} "{os.environ["TAVI_BIN"]}" "$@"\n')
    launcher.chmod(0o755)

    def one(index):
        root = tmp_path / f"run{index}"
        root.mkdir()
        # Each run's own data folder, with its own server: no run hands over to another.
        (root / "config" / "Tavi").mkdir(parents=True)
        (root / "config" / "Tavi" / "server_url.txt").write_text(f"{page_server.origin}/run{index}")
        return start_and_close(root, display, session_bus, page_server, x, str(launcher))

    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
        codes = list(pool.map(one, range(STARTS)))
    assert len(codes) == STARTS
    assert [code for code in codes if code != 0] == [], f"exit codes other than 0: {codes}"
