"""A window scaled by 2 on a small screen (GDK_SCALE=2 on 1600 x 1000, which holds 800 x 500 logical
pixels, less than the window's minimum) opens maximised within the screen rather than larger than
it, and what it saves brings it back within the screen at scale 1 too."""

import pytest

from conftest import virtual_display, wait_exit

SCREEN = (1600, 1000)


@pytest.fixture(scope="module")
def display():
    with virtual_display(screen=f"{SCREEN[0]}x{SCREEN[1]}x24") as name:
        yield name


def assert_within_screen(x, window):
    frame = x.frame_geometry(window)
    assert frame["WIDTH"] <= SCREEN[0] and frame["HEIGHT"] <= SCREEN[1], frame
    assert frame["X"] >= 0 and frame["Y"] >= 0, frame


def test_a_window_scaled_by_two_on_a_small_screen_fits_it_then_and_at_scale_one(client, page_server, x):
    client.env["GDK_SCALE"] = "2"
    process = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(process.pid)
    x.wait_maximized(window)
    assert_within_screen(x, window)
    x.close(window)
    assert wait_exit(process) == 0
    # A window that was maximised from its start has no normal size to save; whatever is saved fits.
    placement = client.data_file("window.txt")
    if placement.exists():
        saved = dict(line.split("=", 1) for line in placement.read_text().split())
        assert int(saved["w"]) <= SCREEN[0] and int(saved["h"]) <= SCREEN[1], saved

    del client.env["GDK_SCALE"]
    again = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(again.pid)
    assert_within_screen(x, window)
    x.close(window)
    assert wait_exit(again) == 0
