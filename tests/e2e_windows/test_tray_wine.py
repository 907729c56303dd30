"""The notification-area icon of the real tavi.exe in Wine's system tray: clicks, the menu, a
shell that lost its icons, and closing the window while the icon exists."""

import pytest


@pytest.fixture
def running(client, x, tray):
    launch = client.start()
    launch.wait_for_view()
    launch.window = x.wait_for_window(launch.pid)
    tray.wait_for_icon()
    return launch


@pytest.mark.parametrize("clicks", [1, 2], ids=["click", "double click"])
def test_closing_hides_the_window_and_a_click_on_the_icon_shows_it(client, running, x, tray, clicks):
    x.close(running.window)
    x.wait_until_hidden(running.pid)
    assert running.process.poll() is None, "the client keeps running behind its icon"
    assert client.data_file("window.txt").exists(), "the close saved the placement"
    tray.click(repeat=clicks)
    assert x.wait_for_window(running.pid) == running.window, "the same window came back"


@pytest.mark.parametrize("item, event", [("mute", "toggle_mute"), ("deafen", "toggle_deafen")])
def test_mute_and_deafen_reach_the_page_while_the_window_is_hidden(running, x, tray, item, event):
    x.close(running.window)
    x.wait_until_hidden(running.pid)
    mark = running.mark()
    tray.choose(running.pid, item)
    script = running.wait_for_script(f'"type":"{event}"', after=mark)
    assert script == f'window.__taviDesktopEvent && window.__taviDesktopEvent({{"type":"{event}"}});'
    assert not x.visible_windows(running.pid), "the window stays hidden"


def test_open_from_the_menu_shows_the_hidden_window(running, x, tray):
    x.close(running.window)
    x.wait_until_hidden(running.pid)
    tray.choose(running.pid, "open")
    x.wait_for_window(running.pid)


def test_quit_ends_with_exit_0_saves_the_placement_and_releases_the_instance_file(client, running, x, tray):
    assert client.data_file("instance.txt").exists()
    x.run("xdotool", "windowmove", "--sync", str(running.window), "300", "200")
    x.run("xdotool", "windowsize", "--sync", str(running.window), "1100", "720")
    tray.choose(running.pid, "quit")
    assert running.wait_exit() == 0
    placement = client.data_file("window.txt").read_text()
    assert "w=1100\nh=720\n" in placement and "maximized=0\n" in placement, placement
    assert not client.data_file("instance.txt").exists()
    tray.wait_for_no_icon()


def test_a_restarted_shell_gets_the_icon_again(running, tray):
    assert "removed=1" in tray.shell("forget")
    tray.wait_for_no_icon()
    tray.shell("broadcast")
    tray.wait_for_icon()
    # The icon is the client's own again: the shell can remove it once more.
    assert "removed=1" in tray.shell("forget")


def test_a_broadcast_while_the_icon_still_exists_leaves_it_working(running, x, tray):
    tray.shell("broadcast")
    x.close(running.window)
    x.wait_until_hidden(running.pid)
    tray.click()
    x.wait_for_window(running.pid)
    assert "removed=1" in tray.shell("forget")
    tray.wait_for_no_icon()
