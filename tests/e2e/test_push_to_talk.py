"""Push-to-talk reads the key system-wide: presses reach the page while another window has the focus."""

import os
import pathlib
import time


def ptt_reports(page_server, start):
    return [r["event"]["active"] for r in page_server.reports_since(start, "event") if r["event"]["type"] == "ptt"]


def test_held_key_reports_active_then_inactive_once_each_while_another_window_has_focus(client, page_server, x,
                                                                                         request):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    page_server.run(page, "taviDesktop.setGlobalHotkeys({ pttEnabled: true, pttKey: 'KeyV' })")

    focused = request.getfixturevalue("other_window")
    assert x.active_window() == focused != window
    mark = page_server.mark()
    x.run("xdotool", "keydown", "v")
    page_server.wait_for(lambda r: r["kind"] == "event" and r["event"] == {"type": "ptt", "active": True},
                         "ptt active", start=mark)
    time.sleep(0.3)
    x.run("xdotool", "keyup", "v")
    page_server.wait_for(lambda r: r["kind"] == "event" and r["event"] == {"type": "ptt", "active": False},
                         "ptt released", start=mark)
    time.sleep(0.5)
    assert ptt_reports(page_server, mark) == [True, False]


def test_key_presses_report_nothing_while_push_to_talk_is_off(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    x.wait_for_window(process.pid)
    page_server.run(page, "taviDesktop.setGlobalHotkeys({ pttEnabled: false, pttKey: 'KeyV' })")
    mark = page_server.mark()
    x.run("xdotool", "keydown", "v")
    time.sleep(0.5)
    x.run("xdotool", "keyup", "v")
    page_server.run(page, "null")  # a round trip through the page: anything sent before has arrived
    time.sleep(0.3)
    assert ptt_reports(page_server, mark) == []


def _switches_by_thread(pid):
    """Context switches (voluntary and not) so far of each thread of the process, by thread id."""
    counts = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            status = (task / "status").read_text()
            name = (task / "comm").read_text().strip()
        except FileNotFoundError:
            continue  # a thread that ended meanwhile
        total = sum(int(line.split()[1]) for line in status.splitlines() if "ctxt_switches:" in line)
        counts[int(task.name)] = (name, total)
    return counts


def test_push_to_talk_on_without_input_leaves_the_monitor_thread_asleep(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    x.wait_for_window(process.pid)
    page_server.run(page, "taviDesktop.setGlobalHotkeys({ pttEnabled: true, pttKey: 'KeyV' })")
    x.run("xdotool", "keydown", "v")  # the reader is open and has answered one event
    x.run("xdotool", "keyup", "v")
    page_server.wait_for(lambda r: r["kind"] == "event" and r["event"] == {"type": "ptt", "active": False},
                         "ptt released")
    time.sleep(1)
    before = _switches_by_thread(process.pid)
    time.sleep(5)
    after = _switches_by_thread(process.pid)
    monitor = [tid for tid, (name, _) in before.items() if name == "tavi-ptt"]
    assert len(monitor) == 1, before
    woken = after[monitor[0]][1] - before[monitor[0]][1]
    assert woken <= 5, f"the push-to-talk thread woke {woken} times in 5 s without input"


def test_starts_confined_to_one_core_all_come_up_with_a_working_key_reader(client, page_server, x):
    """The reader's display connection and the toolkit's start once deadlocked in Xlib, mostly
    when both threads shared one core."""
    from conftest import wait_exit
    one_core = str(min(os.sched_getaffinity(0)))  # one this test may use, not core 0 as such
    for round_number in range(15):
        mark = page_server.mark()
        process = client.start(f"{page_server.origin}/chat", wrapper=("taskset", "-c", one_core))
        page = page_server.wait_loaded(start=mark)["loadId"]
        window = x.wait_for_window(process.pid)
        page_server.run(page, "taviDesktop.setGlobalHotkeys({ pttEnabled: true, pttKey: 'KeyV' })")
        x.run("xdotool", "keydown", "v")
        page_server.wait_for(lambda r: r["kind"] == "event" and r["event"] == {"type": "ptt", "active": True},
                             f"ptt active in round {round_number}", start=mark)
        x.run("xdotool", "keyup", "v")
        page_server.wait_for(lambda r: r["kind"] == "event" and r["event"] == {"type": "ptt", "active": False},
                             f"ptt released in round {round_number}", start=mark)
        x.close(window)
        assert wait_exit(process) == 0, f"round {round_number}"
