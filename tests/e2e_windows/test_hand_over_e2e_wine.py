"""A second launch of the real tavi.exe under Wine hands its link to the running one."""

import re

from conftest import wait_until

DEFAULT_SERVER = "https://msk.tavi.example"
DEEP_LINK_SCRIPT = ('window.__taviDesktopEvent && window.__taviDesktopEvent('
                    '{"type":"deep_link","invite":"CODE42","add":""});')


def start_chat(client, x):
    launch = client.start()
    launch.wait_for_view()
    launch.window = x.wait_for_window(launch.pid)
    return launch


def test_an_invite_link_is_handed_over_and_delivered_to_the_page_without_a_reload(client, x):
    first = start_chat(client, x)
    mark = first.mark()
    second = client.run("tavi://invite/CODE42")
    assert second.returncode == 0, second.stderr
    assert first.wait_for_script('"deep_link"', mark) == DEEP_LINK_SCRIPT
    assert first.calls("navigate", mark) == [] and first.calls("reload", mark) == []
    assert first.process.poll() is None


def test_a_hand_over_shows_the_hidden_window_and_brings_it_to_the_front(client, x, tray):
    first = start_chat(client, x)
    tray.wait_for_icon()
    x.close(first.window)
    x.wait_until_hidden(first.pid)
    assert client.run("tavi://invite/CODE42").returncode == 0
    assert x.wait_for_window(first.pid) == first.window
    wait_until(lambda: x.active_window() == first.window, "the window has the focus")


def test_while_the_picker_shows_an_invite_link_navigates(client, x):
    first = client.start("--pick")
    first.wait_for_view()
    x.wait_for_window(first.pid)
    mark = first.mark()
    assert client.run("tavi://invite/CODE42").returncode == 0
    navigation = first.wait_for_call("navigate", mark)
    assert navigation["uri"] == DEFAULT_SERVER + "/?invite=CODE42"


def test_a_stale_instance_file_after_a_kill_is_replaced(client, x):
    first = start_chat(client, x)
    stale = client.data_file("instance.txt").read_text()
    first.process.kill()
    first.process.wait()
    assert client.data_file("instance.txt").read_text() == stale, "a killed client leaves its file behind"

    second = start_chat(client, x)
    fresh = wait_until(lambda: (t := client.data_file("instance.txt").read_text()) != stale and t,
                       "a new instance file")
    assert re.fullmatch(r"\d+ [0-9a-f]{32}\n", fresh)
    mark = second.mark()
    assert client.run("tavi://invite/CODE42").returncode == 0
    assert second.wait_for_script('"deep_link"', mark) == DEEP_LINK_SCRIPT
