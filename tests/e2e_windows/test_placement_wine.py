"""The main window's placement across runs of the real tavi.exe under Wine: what a close saves,
what the next start opens, a position no monitor shows, and sizes at another DPI."""

import pytest

from conftest import DESKTOP_KEY, wait_until


def start_with_window(client, x, *args):
    launch = client.start(*args)
    launch.wait_for_view()
    launch.window = x.wait_for_window(launch.pid)
    return launch


def settle(x, window, expected):
    """Until the window manager reports the geometry asked for (the client's answer is later)."""
    wait_until(lambda: all(x.geometry(window)[key] == value for key, value in expected.items()),
               f"window {window} reaches {expected}")


def close_and_stop(launch, x, saved):
    """Closes the window and stops the client once the close has saved the placement to `saved`:
    the client saves before it hides the window, and a search for its visible windows can come
    up empty while Wine remaps the window, so the hidden window alone does not say the save is done."""
    x.close(launch.window)
    wait_until(saved.exists, f"the close saved the placement ({saved})")
    x.wait_until_hidden(launch.pid)
    launch.process.kill()
    launch.process.wait()


def test_a_moved_and_resized_window_opens_there_again(client, x):
    first = start_with_window(client, x)
    x.run("xdotool", "windowmove", "--sync", str(first.window), "240", "160")
    x.run("xdotool", "windowsize", "--sync", str(first.window), "1000", "700")
    settle(x, first.window, {"WIDTH": 1000, "HEIGHT": 700})
    before = x.geometry(first.window)
    close_and_stop(first, x, client.data_file("window.txt"))
    saved = client.data_file("window.txt").read_text()
    assert "w=1000\nh=700\nmaximized=0\n" in saved, saved

    second = start_with_window(client, x)
    wait_until(lambda: x.geometry(second.window) == before, f"the window opens at {before}")


def test_a_maximised_window_opens_maximised_over_its_normal_placement(client, x):
    first = start_with_window(client, x)
    x.run("xdotool", "windowsize", "--sync", str(first.window), "900", "640")
    settle(x, first.window, {"WIDTH": 900, "HEIGHT": 640})
    # The X server has the new size before the client does: Wine hands the client a configure
    # only when it next reads its X events, then takes the maximised state from the window's
    # _NET_WM_STATE as it is at that moment, and of configures queued back to back it keeps the last.
    # Maximised before that read, the client never sees its normal size of 900 x 640 at all.
    # The view is fitted to the client area on the same WM_SIZE that records the size.
    first.wait_for_call("put_bounds", where=lambda call: (call["right"], call["bottom"]) == (900, 640))
    x.maximize(first.window)
    wait_until(lambda: "MAXIMIZED_HORZ" in x.net_wm_state(first.window), "the window is maximised")
    close_and_stop(first, x, client.data_file("window.txt"))
    saved = client.data_file("window.txt").read_text()
    assert "w=900\nh=640\nmaximized=1\n" in saved, saved

    second = start_with_window(client, x)
    wait_until(lambda: "MAXIMIZED_HORZ" in x.net_wm_state(second.window), "the window opens maximised")


def test_a_position_that_no_monitor_shows_is_left_to_the_system(client, x):
    client.data_folder.mkdir(parents=True, exist_ok=True)
    client.data_file("window.txt").write_text("x=5000\ny=300\nw=1000\nh=700\nmaximized=0\n")
    launch = start_with_window(client, x)
    geometry = x.geometry(launch.window)
    assert (geometry["WIDTH"], geometry["HEIGHT"]) == (1000, 700), "the saved size applies"
    assert geometry["X"] + geometry["WIDTH"] <= 1920, geometry


@pytest.fixture
def dpi_144(wine):
    wine.reg_add(DESKTOP_KEY, "LogPixels", "REG_DWORD", 144)


def test_at_144_dpi_the_default_size_is_scaled_and_a_saved_size_is_not(client, x, dpi_144):
    first = start_with_window(client, x)
    geometry = x.geometry(first.window)
    # 1280 x 800 logical are 1920 x 1200 physical, more than the 1920 x 1080 screen; the window
    # manager may cut it down to the screen, but not to the unscaled 1280 x 800.
    assert geometry["WIDTH"] >= 1500 and geometry["HEIGHT"] >= 900, geometry
    first.process.kill()
    first.process.wait()

    client.data_file("window.txt").write_text("x=100\ny=100\nw=1000\nh=700\nmaximized=0\n")
    second = start_with_window(client, x)
    geometry = x.geometry(second.window)
    assert (geometry["WIDTH"], geometry["HEIGHT"]) == (1000, 700), "a saved size is in physical pixels"
