"""Push-to-talk reads the key system-wide: presses reach the page while another window has the focus."""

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
