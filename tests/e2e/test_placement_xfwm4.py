"""Placement under another window manager, Xfce's xfwm4, which answers a maximise and an
un-maximise so quickly that the client may never see the window maximised at all."""

import time

import pytest

from conftest import virtual_display
from test_placement import MAXIMISE_WAYS, _wait_frame_at, close_and_wait


@pytest.fixture(scope="module")
def display():
    with virtual_display(("xfwm4", "--compositor=off")) as name:
        yield name


@pytest.mark.parametrize("way", MAXIMISE_WAYS)
def test_a_move_right_after_un_maximising_at_the_start_is_what_a_close_while_maximised_saves(client, page_server, x,
                                                                                              way):
    toggle = MAXIMISE_WAYS[way]
    client.data_folder.mkdir(parents=True)
    client.data_file("window.txt").write_text("x=200\ny=150\nw=1000\nh=700\nmaximized=1\n")
    process = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(process.pid)
    x.wait_maximized(window)
    toggle(x, window, False)
    x.wait_maximized(window, False)
    x.run("xdotool", "windowmove", str(window), "520", "330")
    frame = _wait_frame_at(x, window, 520, 330, (1000, 700))
    time.sleep(1.0)  # as a person pauses before maximising again
    toggle(x, window, True)
    x.wait_maximized(window)
    time.sleep(0.3)
    close_and_wait(client, x, process, window)
    assert client.data_file("window.txt").read_text() == \
        f"x={frame['X']}\ny={frame['Y']}\nw=1000\nh=700\nmaximized=1\n"
