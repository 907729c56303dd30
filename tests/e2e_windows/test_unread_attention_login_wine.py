"""The unread count and starting at login in the real tavi.exe under Wine: the taskbar button's
overlay as a recording taskbar list receives it, the tray icon in Wine's notification area, the Run
value through Wine's reg.exe, the hidden start. (Wine 8's FlashWindowEx is a stub that shows
nothing on the X display; the window kit's own suite holds the foreground test it depends on.)"""

import json
import time

import pytest

from conftest import registry_string, wait_until
from standin import windows_path

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
BADGE_RED = "#e53935"
ATTENTION_AMBER = "#f59e0b"


@pytest.fixture
def no_run_value(wine):
    wine.reg_delete(RUN_KEY, "Tavi")
    yield
    wine.reg_delete(RUN_KEY, "Tavi")


def overlays(log):
    if not log.exists():
        return []
    return [line for line in map(json.loads, log.read_text().splitlines()) if line["call"] == "SetOverlayIcon"]


def rgba_at(overlay, x, y):
    offset = (y * overlay["size"] + x) * 8
    return tuple(int(overlay["rgba"][offset + i:offset + i + 2], 16) for i in range(0, 8, 2))


# "42" in the 3 x 5 font, one pixel per font pixel and a column between the digits.
DIGITS_42 = ["#.#.###",
             "#.#...#",
             "###.###",
             "..#.#..",
             "..#.###"]


def badge_of(x, icon):
    """The height of the badge's red in the tray icon's window, and the white pixels enclosed by
    red (the digits) as rows of '#' and '.', cropped to them."""
    width, height, rgb = x.pixels(icon)
    red, white = bytes.fromhex(BADGE_RED[1:]), b"\xff\xff\xff"

    def at(px, py):
        return rgb[(py * width + px) * 3:(py * width + px) * 3 + 3]

    reds = [(px, py) for py in range(height) for px in range(width) if at(px, py) == red]
    if not reds:
        return 0, []
    rows = [py for _, py in reds]

    def enclosed(px, py):
        return (any(at(i, py) == red for i in range(px)) and any(at(i, py) == red for i in range(px + 1, width))
                and any(at(px, j) == red for j in range(py)) and any(at(px, j) == red for j in range(py + 1, height)))

    digits = [(px, py) for py in range(height) for px in range(width) if at(px, py) == white and enclosed(px, py)]
    if not digits:
        return max(rows) - min(rows) + 1, []
    left, right = min(px for px, _ in digits), max(px for px, _ in digits)
    top, bottom = min(py for _, py in digits), max(py for _, py in digits)
    art = ["".join("#" if (px, py) in digits else "." for px in range(left, right + 1))
           for py in range(top, bottom + 1)]
    return max(rows) - min(rows) + 1, art


def run_value(wine):
    return registry_string(wine, RUN_KEY, "Tavi")


def test_the_unread_count_sets_and_clears_the_overlay_and_badges_the_tray_icon(client, x, tray, taskbar):
    launch = client.start(extra_env={"TAVI_TASKBAR_LOG": windows_path(taskbar)})
    launch.wait_for_view()
    x.wait_for_window(launch.pid)
    icon = tray.wait_for_icon()
    assert not x.shows_colour(icon, BADGE_RED)

    launch.standin.command("message - unread:3")
    overlay = wait_until(lambda: next(iter(overlays(taskbar)), None), "an overlay icon")
    assert overlay["icon"] is True and overlay["description"] == "3 unread"
    assert overlay["size"] == 16
    assert rgba_at(overlay, 0, 0)[3] == 0, "transparent around the badge"
    red = rgba_at(overlay, 3, 8)
    assert red[3] == 255 and red[0] > 200 and red[1] < 90 and red[2] < 90, red
    assert rgba_at(overlay, 7, 6) == (255, 255, 255, 255), "the 3's top bar is white"
    x.wait_for_colour(icon, BADGE_RED)
    # Drawn at the notification area's 16 px, not shrunk from a larger picture: the 9-pixel pill of
    # that size, and its digits the font's own pixels, pure white on pure red.
    launch.standin.command("message - unread:42")
    wait_until(lambda: len(overlays(taskbar)) == 2, "a second overlay")
    wait_until(lambda: badge_of(x, icon)[1] == DIGITS_42, "the 42 in the tray icon's badge")
    assert badge_of(x, icon)[0] == 9

    launch.standin.command("message - unread:250")
    wait_until(lambda: len(overlays(taskbar)) == 3, "a third overlay")
    assert overlays(taskbar)[2]["description"] == "250 unread"

    # Nothing the page may not send reaches the taskbar.
    for ignored in ("unread:10000", "unread:-1", "unread:2.5", "unread: 4"):
        launch.standin.command(f"message - {ignored}")
    launch.standin.command("message https://elsewhere.example/ unread:4")
    launch.standin.command("ping")
    time.sleep(1)
    assert len(overlays(taskbar)) == 3

    launch.standin.command("message - unread:0")
    cleared = wait_until(lambda: overlays(taskbar)[3:4], "the overlay cleared")[0]
    assert cleared["icon"] is False
    wait_until(lambda: not x.shows_colour(icon, BADGE_RED), "the tray icon without its badge")


def test_start_at_login_writes_and_removes_the_run_value_through_reg_exe(client, wine, no_run_value):
    launch = client.start()
    launch.wait_for_view()
    exe = windows_path(client.exe)

    def reply(request):
        mark = launch.mark()
        launch.standin.command(f"message - req:9:{request}")
        return launch.wait_for_script("__taviIpcResolve", mark)

    assert reply("login:get") == "window.__taviIpcResolve && window.__taviIpcResolve(9,false);"
    assert reply("login:set:1") == "window.__taviIpcResolve && window.__taviIpcResolve(9,true);"
    assert run_value(wine) == f'"{exe}" --hidden'
    assert reply("login:get").endswith("(9,true);")
    assert reply("login:set:0") == "window.__taviIpcResolve && window.__taviIpcResolve(9,false);"
    assert run_value(wine) is None

    launch.standin.command("message https://elsewhere.example/ req:9:login:set:1")
    launch.standin.command("ping")
    time.sleep(1)
    assert run_value(wine) is None, "another origin cannot switch it on"


def test_a_run_value_naming_this_copys_former_place_is_mended_at_the_next_start(client, wine, no_run_value):
    wine.reg_add(RUN_KEY, "Tavi", "REG_SZ", r'"C:\gone\away\tavi.exe" --hidden')
    launch = client.start()
    launch.wait_for_view()
    wait_until(lambda: run_value(wine) == f'"{windows_path(client.exe)}" --hidden', "the value pointed here")


def test_a_hidden_start_shows_no_window_until_the_tray_icon_is_clicked(client, x, tray):
    launch = client.start("--hidden")
    launch.wait_for_view()
    tray.wait_for_icon()
    time.sleep(1)
    assert x.visible_windows(launch.pid) == [], "no window shown"
    tray.click()
    x.wait_for_window(launch.pid)


def test_attention_while_hidden_in_the_tray_shows_the_accent_on_the_icon_until_the_window_is_shown(client, x, tray):
    launch = client.start("--hidden")
    launch.wait_for_view()
    icon = tray.wait_for_icon()
    launch.standin.command("message - unread:2")
    x.wait_for_colour(icon, BADGE_RED)
    assert not x.shows_colour(icon, ATTENTION_AMBER)

    launch.standin.command("message - attention")
    x.wait_for_colour(icon, ATTENTION_AMBER)
    assert x.shows_colour(icon, BADGE_RED), "the badge stays beside the accent"
    tray.click()
    window = x.wait_for_window(launch.pid)
    # The shown window may cover Wine's tray window: the icon is read once the window is hidden again.
    x.close(window)
    x.wait_until_hidden(launch.pid)
    wait_until(lambda: not x.shows_colour(icon, ATTENTION_AMBER) and x.shows_colour(icon, BADGE_RED),
               "the badged icon without the accent once the window was shown")
