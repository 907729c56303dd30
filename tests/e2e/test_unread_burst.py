"""A busy chat page changes its unread count many times in a row. Each change once emitted the tray
item's signals and the dock's signal and flushed the session-bus connection; GLib's flushes piled
up until the connection stopped: the tray item no longer answered, the tray's Quit did nothing,
SIGTERM left the main thread waiting for a flush in the tray icon's destructor, instance.txt
stayed, and every later launch handed its link to the hung client. A burst of 300 values must
leave the item answering, the threads as they were, and every way out working."""

import os
import shutil
import signal
import time

import pytest

from bus_signals import SignalRecorder
from conftest import WAIT, wait_exit

BURST = 300
ANSWER_MS = 1000  # the item answers a panel's Get within this, right after the burst
TWO_CORES = "0,1"


def thread_count(pid: int) -> int:
    return len(os.listdir(f"/proc/{pid}/task"))


def settled_thread_count(pid: int) -> int:
    """The thread count once it has held still for a second (the start-up's own threads come and go)."""
    deadline = time.monotonic() + WAIT
    last = thread_count(pid)
    while time.monotonic() < deadline:
        time.sleep(1)
        now = thread_count(pid)
        if now == last:
            return now
        last = now
    raise AssertionError(f"the thread count did not settle: {last}")


def wait_until(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"not so after {timeout} s: {what}")
        time.sleep(0.1)


@pytest.fixture
def launcher_signals(session_bus):
    recorder = SignalRecorder(session_bus, "com.canonical.Unity.LauncherEntry")
    yield recorder
    recorder.close()


def quit_from_the_tray(tray_host, item, process):
    ids = {props["label"]: item_id for item_id, props in tray_host.menu_items(item) if "label" in props}
    tray_host.click_menu_item(item, ids["Quit Tavi"])


def terminate(tray_host, item, process):
    process.send_signal(signal.SIGTERM)


@pytest.mark.parametrize("cores", [None, TWO_CORES], ids=["all-cores", "two-cores"])
@pytest.mark.parametrize("way_out", [terminate, quit_from_the_tray], ids=["SIGTERM", "Quit"])
def test_a_burst_of_unread_counts_leaves_the_tray_answering_and_every_way_out_working(
        client, page_server, tray_host, launcher_signals, way_out, cores):
    wrapper = ("taskset", "-c", cores) if cores else ()
    if cores:
        assert shutil.which("taskset"), "taskset (util-linux) pins the client"
    process = client.start(f"{page_server.origin}/chat", wrapper=wrapper)
    load = page_server.wait_loaded()["loadId"]
    item = tray_host.wait_for_item()
    threads_before = settled_thread_count(process.pid)

    page_server.run(load, f"for (var n = 1; n <= {BURST}; n++) taviDesktop.setUnreadCount(n)")
    started = time.monotonic()
    tray_host.item_property(item, "Status", timeout_ms=ANSWER_MS)
    print(f"Properties.Get answered {time.monotonic() - started:.3f} s after the burst")

    # The last count wins, on the item and on the dock.
    wait_until(lambda: tray_host.item_property(item, "ToolTip")[2] == f"Tavi — {BURST} unread", "the last count")
    launcher_signals.wait_for(lambda s: s[3][1].get("count") == BURST, "the dock's last count")
    updates = [s for s in launcher_signals.since(0) if s[2] == "Update"]
    assert updates[-1][3][1]["count"] == BURST, "no older count comes after the last one"
    print(f"{len(updates)} dock updates for {BURST} changes")
    wait_until(lambda: thread_count(process.pid) <= threads_before,
               f"the thread count back at {threads_before} (now {thread_count(process.pid)})")

    # The main loop and the hand-over still work: a link reaches the page.
    mark = page_server.mark()
    assert client.run("tavi://invite/burst").returncode == 0
    page_server.wait_event("deep_link", start=mark)

    instance = client.data_file("instance.txt")
    assert instance.exists()
    way_out(tray_host, item, process)
    assert wait_exit(process) == 0
    assert not instance.exists(), "the rendezvous went with the client"
    assert not tray_host.name_has_owner(item)

    # The next launch is a client of its own, not a hand-over to a hung one.
    mark = page_server.mark()
    second = client.start(f"{page_server.origin}/after")
    page_server.wait_loaded(start=mark, href_part="/after")
    assert second.poll() is None
    wait_until(instance.exists, "the new client's rendezvous")
