"""A second launch hands its link to the running client and exits."""

import time

from conftest import wait_exit


def test_invite_link_reaches_the_hidden_chat_page_without_a_reload_and_shows_the_window(client, page_server, x,
                                                                                         tray_host):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    tray_host.wait_for_item()
    x.close(window)
    x.wait_until_hidden(process.pid)
    assert process.poll() is None, "with a tray icon, closing only hides the window"

    mark = page_server.mark()
    second = client.run("tavi://invite/abc")
    assert second.returncode == 0
    x.wait_for_window(process.pid)
    delivered = page_server.wait_event("deep_link", start=mark)
    assert delivered["event"] == {"type": "deep_link", "invite": "abc", "add": ""}
    assert delivered["loadId"] == page
    assert not page_server.reports_since(mark, "loaded"), "the chat page was not reloaded"


def test_second_launch_without_a_link_brings_the_window_back_to_the_front(client, page_server, x, tray_host,
                                                                         request):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    window = x.wait_for_window(process.pid)
    tray_host.wait_for_item()
    x.close(window)
    x.wait_until_hidden(process.pid)
    mark = page_server.mark()
    assert client.run().returncode == 0
    assert x.wait_for_window(process.pid) == window
    deadline = time.monotonic() + 15
    while x.active_window() != window and time.monotonic() < deadline:
        time.sleep(0.1)
    assert x.active_window() == window, "the window comes back with the keyboard focus"

    focused = request.getfixturevalue("other_window")
    assert x.active_window() == focused
    assert client.run().returncode == 0
    deadline = time.monotonic() + 15
    while x.active_window() != window and time.monotonic() < deadline:
        time.sleep(0.1)
    assert x.active_window() == window, "a window behind another one comes to the front"
    time.sleep(0.5)
    assert not page_server.reports_since(mark, "loaded"), "no link: nothing is navigated"


def test_invite_link_on_the_picker_page_opens_the_saved_server(client, page_server, x):
    client.data_folder.mkdir(parents=True)
    client.data_file("server_url.txt").write_text(page_server.origin)
    process = client.start("--pick")
    x.wait_for_colour(x.wait_for_window(process.pid), "#3b82f6")  # the picker page has painted
    second = client.run("tavi://invite/abc")
    assert second.returncode == 0
    page_server.wait_loaded(href_part="/?invite=abc")
    assert process.poll() is None
    process.terminate()
    wait_exit(process)
