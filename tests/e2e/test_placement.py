"""The window's place, size and maximised state survive a restart."""

import time

import pytest

from conftest import wait_exit


def settle(x, window, wanted):
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        geometry = x.geometry(window)
        if wanted(geometry):
            return geometry
        time.sleep(0.1)
    raise AssertionError(f"the window did not settle: {x.geometry(window)}")


def close_and_wait(client, x, process, window):
    x.close(window)
    assert wait_exit(process) == 0


def test_moved_and_resized_window_reopens_at_the_same_place_and_size(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(process.pid)
    x.run("xdotool", "windowsize", str(window), "1000", "700")
    x.run("xdotool", "windowmove", str(window), "300", "200")
    before = settle(x, window, lambda g: (g["WIDTH"], g["HEIGHT"]) == (1000, 700) and g["X"] >= 300)
    time.sleep(0.5)
    before = x.geometry(window)
    close_and_wait(client, x, process, window)
    saved = client.data_file("window.txt").read_text()
    assert "w=1000\nh=700\nmaximized=0\n" in saved

    again = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(again.pid)
    after = settle(x, window, lambda g: (g["WIDTH"], g["HEIGHT"]) == (1000, 700))
    time.sleep(0.5)
    assert x.geometry(window) == before


def test_maximised_window_reopens_maximised(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(process.pid)
    x.maximize(window)
    deadline = time.monotonic() + 15
    while "MAXIMIZED_HORZ" not in x.net_wm_state(window) and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(0.3)
    close_and_wait(client, x, process, window)
    assert "maximized=1\n" in client.data_file("window.txt").read_text()

    again = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(again.pid)
    deadline = time.monotonic() + 15
    while "MAXIMIZED_HORZ" not in x.net_wm_state(window) and time.monotonic() < deadline:
        time.sleep(0.1)
    state = x.net_wm_state(window)
    assert "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def test_saved_position_on_no_monitor_opens_at_the_saved_size_where_the_window_manager_puts_it(client, page_server, x):
    client.data_folder.mkdir(parents=True)
    client.data_file("window.txt").write_text("x=5000\ny=4000\nw=900\nh=650\nmaximized=0\n")
    process = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(process.pid)
    geometry = settle(x, window, lambda g: (g["WIDTH"], g["HEIGHT"]) == (900, 650))
    assert 0 <= geometry["X"] < 1920 - 100 and 0 <= geometry["Y"] < 1080 - 100


def test_quitting_from_the_tray_while_hidden_keeps_the_placement_the_close_saved(client, page_server, x, tray_host):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    window = x.wait_for_window(process.pid)
    item = tray_host.wait_for_item()
    x.run("xdotool", "windowsize", str(window), "1000", "700")
    x.run("xdotool", "windowmove", str(window), "300", "200")
    settle(x, window, lambda g: (g["WIDTH"], g["HEIGHT"]) == (1000, 700) and g["X"] >= 300)
    time.sleep(0.5)
    x.maximize(window)
    deadline = time.monotonic() + 15
    while "MAXIMIZED_HORZ" not in x.net_wm_state(window) and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(0.3)
    x.close(window)
    x.wait_until_hidden(process.pid)
    at_close = client.data_file("window.txt").read_text()
    assert "w=1000\nh=700\nmaximized=1\n" in at_close
    assert not at_close.startswith("x=0\ny=0\n")

    menu = tray_host.menu_items(item)
    quit_id = next(item_id for item_id, props in menu if props.get("label") == "Quit Tavi")
    tray_host.click_menu_item(item, quit_id)
    assert wait_exit(process) == 0
    assert client.data_file("window.txt").read_text() == at_close


def _wait_frame_at(x, window, wanted_x, wanted_y, size):
    """Waits until the frame stands at its place and the window has its size, and stays so a moment."""
    deadline = time.monotonic() + 15
    last = None
    while time.monotonic() < deadline:
        frame, inner = x.frame_geometry(window), x.geometry(window)
        now = (frame["X"], frame["Y"], inner["WIDTH"], inner["HEIGHT"])
        if now == last and (inner["WIDTH"], inner["HEIGHT"]) == size and abs(frame["X"] - wanted_x) <= 2 and \
                abs(frame["Y"] - wanted_y) <= 40:
            return frame
        last = now
        time.sleep(0.25)
    raise AssertionError(f"the window did not settle near {wanted_x},{wanted_y}: {x.frame_geometry(window)}")


MAXIMISE_WAYS = {
    "title bar": lambda x, window, add: x.double_click_title_bar(window),
    "_NET_WM_STATE request": lambda x, window, add: x.maximize(window, add),
}


@pytest.mark.parametrize("way", MAXIMISE_WAYS)
def test_closing_while_maximised_saves_the_normal_placement_from_before_maximising(client, page_server, x, way):
    toggle = MAXIMISE_WAYS[way]
    size = (1000, 700)
    process = client.start(f"{page_server.origin}/chat")
    window = x.wait_for_window(process.pid)
    x.run("xdotool", "windowsize", str(window), *map(str, size))
    for round_number in range(6):
        wanted_x, wanted_y = 150 + 41 * round_number, 120 + 29 * round_number
        x.run("xdotool", "windowmove", str(window), str(wanted_x), str(wanted_y))
        frame = _wait_frame_at(x, window, wanted_x, wanted_y, size)
        time.sleep(0.5)  # as a person pauses between moving a window and maximising it
        toggle(x, window, True)
        x.wait_maximized(window)
        time.sleep(0.3)
        close_and_wait(client, x, process, window)
        saved = client.data_file("window.txt").read_text()
        assert saved == f"x={frame['X']}\ny={frame['Y']}\nw={size[0]}\nh={size[1]}\nmaximized=1\n", \
            f"round {round_number}"

        # The next start opens maximised; un-maximising goes back to the very same place.
        process = client.start(f"{page_server.origin}/chat")
        window = x.wait_for_window(process.pid)
        x.wait_maximized(window)
        time.sleep(0.3)
        toggle(x, window, False)
        x.wait_maximized(window, False)
        restored = _wait_frame_at(x, window, frame["X"], frame["Y"], size)
        assert (restored["X"], restored["Y"]) == (frame["X"], frame["Y"]), f"round {round_number}"
    close_and_wait(client, x, process, window)

