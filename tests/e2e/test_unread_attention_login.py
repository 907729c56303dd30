"""The unread count, asking for attention and starting at login in the real client: the tray item's
picture and tooltip as the tray host reads them, the dock's count on the session bus, the window's
urgency hint, the autostart entry, and the hidden start."""

import os
import pathlib
import subprocess
import sys
import time

import pytest

from bus_signals import SignalRecorder
from conftest import WAIT, wait_exit

sys.path.insert(0, str(pathlib.Path(os.environ.get("TAVI_SOURCE_DIR", pathlib.Path(__file__).parents[2])) / "tools"))
from tavi_release import picture  # noqa: E402

PIXMAP_SIZES = [16, 22, 24, 32, 48]
WHITE = (255, 255, 255, 255)
LAUNCHER_ENTRY = "com.canonical.Unity.LauncherEntry"
APP_URI = "application://example.tavi.Tavi.desktop"


def pixel(pixels: bytes, size: int, x: int, y: int) -> tuple[int, int, int, int]:
    offset = (y * size + x) * 4
    return tuple(pixels[offset:offset + 4])


def white_pixels(pixels: bytes, size: int) -> set[tuple[int, int]]:
    return {(x, y) for y in range(size) for x in range(size) if pixel(pixels, size, x, y) == WHITE}


def icon_pixmaps(tray_host, item, name="IconPixmap") -> dict[int, bytes]:
    """{size: RGBA} of the item's pixmaps, one at every size."""
    pixmaps = tray_host.pixmaps(item, name)
    assert sorted(pixmaps) == PIXMAP_SIZES
    return pixmaps


def wait_until(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"not so after {timeout} s: {what}")
        time.sleep(0.1)


@pytest.fixture
def launcher_signals(session_bus):
    recorder = SignalRecorder(session_bus, LAUNCHER_ENTRY)
    yield recorder
    recorder.close()


@pytest.fixture
def item_signals(session_bus):
    recorder = SignalRecorder(session_bus, "org.kde.StatusNotifierItem")
    yield recorder
    recorder.close()


def launcher_update(count):
    def matches(signal):
        _sender, _path, member, (uri, properties) = signal
        return member == "Update" and uri == APP_URI and properties.get("count") == count and \
            properties.get("count-visible") == (count > 0)
    return matches


def test_the_unread_count_badges_the_tray_item_and_the_dock_and_outlives_reloads(
        client, page_server, tray_host, launcher_signals, item_signals):
    client.start(f"{page_server.origin}/chat")
    load = page_server.wait_loaded()["loadId"]
    item = tray_host.wait_for_item()
    plain = {size: picture.rgba(size) for size in PIXMAP_SIZES}
    assert icon_pixmaps(tray_host, item) == plain

    page_server.run(load, "taviDesktop.setUnreadCount(7)")
    launcher_signals.wait_for(launcher_update(7), "the dock's count 7")
    item_signals.wait_for(lambda s: s[2] == "NewIcon", "NewIcon")
    badged = icon_pixmaps(tray_host, item)
    big = badged[32]
    r, g, b, a = pixel(big, 32, 19, 7)  # inside the badge's circle at the top right
    assert a == 255 and r > 200 and g < 90 and b < 90, (r, g, b, a)
    assert pixel(big, 32, 22, 2) == WHITE, "the 7's top bar is white"
    assert all(big[y * 32 * 4:(y * 32 + 18) * 4] == plain[32][y * 32 * 4:(y * 32 + 18) * 4] for y in range(14)), \
        "left of the badge the picture is unchanged"
    assert big[32 * 4 * 14:] == plain[32][32 * 4 * 14:], "below the badge the picture is unchanged"
    # Each size has the badge drawn for it: at 16 px the 7 is the font's own pixels (its top bar and
    # stem, nothing blended), at 48 px each font pixel is 3 x 3.
    assert white_pixels(badged[16], 16) == {(10, 2), (11, 2), (12, 2), (12, 3), (12, 4), (12, 5), (12, 6)}
    assert badged[16][16 * 4 * 9:] == plain[16][16 * 4 * 9:], "below the 16 px badge the picture is unchanged"
    assert len(white_pixels(badged[48], 48)) == 7 * 9
    assert tray_host.item_property(item, "ToolTip")[2] == "Tavi — 7 unread"

    # A reload and a new page keep it: only the page clears it.
    mark = page_server.mark()
    page_server.send(load, "location.reload()")
    load = page_server.wait_loaded(start=mark)["loadId"]
    mark = page_server.mark()
    page_server.send(load, f"location.href = {page_server.origin + '/other'!r}")
    load = page_server.wait_loaded(start=mark, href_part="/other")["loadId"]
    assert icon_pixmaps(tray_host, item) == badged
    assert tray_host.item_property(item, "ToolTip")[2] == "Tavi — 7 unread"

    page_server.run(load, "taviDesktop.setUnreadCount(150)")
    launcher_signals.wait_for(launcher_update(150), "the dock's count 150")
    assert tray_host.item_property(item, "ToolTip")[2] == "Tavi — 150 unread"
    wide = icon_pixmaps(tray_host, item)
    assert pixel(wide[32], 32, 5, 7)[0] > 200, "the 99+ pill reaches across the icon"
    assert pixel(wide[16], 16, 2, 4)[0] > 200, "also at 16 px"

    signals_before = launcher_signals.mark()
    for ignored in ("-1", "10000", "2.5", "'3'"):
        page_server.run(load, f"taviDesktop.setUnreadCount({ignored})")
    page_server.run(load, "window.ipc.postMessage('unread:12345')")
    time.sleep(1)
    assert launcher_signals.since(signals_before) == []
    assert tray_host.item_property(item, "ToolTip")[2] == "Tavi — 150 unread"

    page_server.run(load, "taviDesktop.setUnreadCount(0)")
    launcher_signals.wait_for(launcher_update(0), "the dock's count hidden")
    wait_until(lambda: icon_pixmaps(tray_host, item) == plain, "the plain picture back")
    assert tray_host.item_property(item, "ToolTip")[2] == "Tavi"


def test_a_frame_of_another_origin_changes_nothing(client, page_server, tray_host, launcher_signals, x):
    process = client.start(f"{page_server.origin}/chat")
    load = page_server.wait_loaded()["loadId"]
    item = tray_host.wait_for_item()
    x.wait_for_window(process.pid)
    other_host = f"http://localhost:{page_server.port}"
    mark = page_server.mark()
    page_server.run(load, f"""(function () {{
        var frame = document.createElement('iframe');
        frame.src = {other_host + '/frame'!r};
        document.body.appendChild(frame);
    }})()""")
    frame_load = page_server.wait_loaded(start=mark, href_part="/frame")["loadId"]
    # A frame gets no bridge script and no window.ipc; it can only post past them, and is refused.
    assert page_server.run(frame_load, "typeof window.taviDesktop + ' ' + typeof window.ipc") == "undefined undefined"
    page_server.run(frame_load, """(function () {
        var channel = window.webkit.messageHandlers.tavi;
        ['unread:5', 'attention', 'req:1:login:set:1', 'req:2:login:get'].forEach(function (m) {
            channel.postMessage(m);
        });
    })()""")
    # The chat page's own count comes after whatever the frame caused.
    page_server.run(load, "taviDesktop.setUnreadCount(2)")
    launcher_signals.wait_for(launcher_update(2), "the chat page's count")
    assert [s for s in launcher_signals.since(0) if s[3][1].get("count") != 2] == []
    assert tray_host.item_property(item, "ToolTip")[2] == "Tavi — 2 unread"
    assert not (client.config / "autostart").exists()


def urgent(x, window) -> bool:
    """Whether the window's WM_HINTS carry the urgency flag (bit 8 of the flags)."""
    hints = x.run("xprop", "-id", str(window), "-notype", "-f", "WM_HINTS", "32c", "WM_HINTS", check=False)
    _, _, values = hints.partition("=")
    return bool(values.strip()) and int(values.split(",")[0]) & 256 != 0


def test_attention_sets_the_urgency_hint_only_in_the_background_until_focused(client, page_server, x, other_window):
    process = client.start(f"{page_server.origin}/chat")
    load = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    x.run("xdotool", "windowactivate", "--sync", str(window))
    wait_until(lambda: x.active_window() == window, "the client in front")
    page_server.run(load, "taviDesktop.requestAttention()")
    time.sleep(1)
    assert not urgent(x, window), "in front: nothing"

    x.run("xdotool", "windowactivate", "--sync", str(other_window))
    wait_until(lambda: x.active_window() == other_window, "the other program in front")
    page_server.run(load, "taviDesktop.requestAttention()")
    wait_until(lambda: urgent(x, window), "the urgency hint")
    time.sleep(1)
    assert urgent(x, window), "it stays while the window is in the background"

    x.run("xdotool", "windowactivate", "--sync", str(window))
    wait_until(lambda: not urgent(x, window), "the urgency hint cleared by the focus")


def test_attention_while_hidden_in_the_tray_marks_the_tray_item_until_the_window_is_shown(
        client, page_server, x, tray_host, item_signals):
    process = client.start(f"{page_server.origin}/chat")
    load = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    item = tray_host.wait_for_item()
    page_server.run(load, "taviDesktop.setUnreadCount(4)")
    x.close(window)
    x.wait_until_hidden(process.pid)
    assert tray_host.item_property(item, "Status") == "Active"
    assert tray_host.item_property(item, "AttentionIconPixmap") == []

    page_server.run(load, "taviDesktop.requestAttention()")
    item_signals.wait_for(lambda s: s[2] == "NewStatus" and s[3] == ("NeedsAttention",), "NewStatus NeedsAttention")
    assert tray_host.item_property(item, "Status") == "NeedsAttention"
    attention, badged = icon_pixmaps(tray_host, item, "AttentionIconPixmap"), icon_pixmaps(tray_host, item)
    for size in PIXMAP_SIZES:
        dot = size * 3 // 8  # the accent's edge: 6 px at 16, 12 at 32
        r, g, b, a = pixel(attention[size], size, size - dot // 2 - 1, size - dot // 2 - 1)
        assert a == 255 and r > 230 and 140 < g < 180 and b < 40, f"the amber accent at {size} px"
        above = size * 4 * (size - dot)
        assert attention[size][:above] == badged[size][:above], f"above the accent the {size} px pictures agree"
    assert pixel(attention[32], 32, 19, 7) == pixel(badged[32], 32, 19, 7), "the unread badge is kept"

    mark = item_signals.mark()
    tray_host.activate(item)
    x.wait_for_window(process.pid)
    item_signals.wait_for(lambda s: s[2] == "NewStatus" and s[3] == ("Active",), "NewStatus Active", start=mark)
    assert tray_host.item_property(item, "Status") == "Active"
    assert not urgent(x, window), "a window shown from the tray carries no urgency hint"


def test_start_at_login_writes_a_valid_autostart_entry_and_removes_it(client, page_server):
    client.start(f"{page_server.origin}/chat")
    load = page_server.wait_loaded()["loadId"]
    entry = client.config / "autostart" / "example.tavi.Tavi.desktop"
    assert page_server.run(load, "taviDesktop.getStartAtLogin()") is False

    assert page_server.run(load, "taviDesktop.setStartAtLogin(true)") is True
    text = entry.read_text()
    assert f"\nExec={client.executable} --hidden\n" in text
    assert f"\nTryExec={client.executable}\n" in text
    validated = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    assert validated.returncode == 0 and validated.stdout == "", validated.stdout + validated.stderr
    assert page_server.run(load, "taviDesktop.getStartAtLogin()") is True
    assert not list(entry.parent.glob("*.tmp*")), "written through a temporary renamed into place"

    assert page_server.run(load, "taviDesktop.setStartAtLogin(false)") is False
    assert not entry.exists()
    assert page_server.run(load, "taviDesktop.getStartAtLogin()") is False


def test_an_entry_left_naming_this_copys_former_place_is_mended_at_the_next_start(client, page_server, tmp_path):
    entry = client.config / "autostart" / "example.tavi.Tavi.desktop"
    entry.parent.mkdir(parents=True)
    entry.write_text("[Desktop Entry]\nType=Application\nName=Tavi\nExec=/gone/away/tavi --hidden\n")
    client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    wait_until(lambda: f"\nExec={client.executable} --hidden\n" in entry.read_text(), "the entry pointed here")


def test_a_hidden_start_shows_only_the_tray_until_the_tray_shows_the_window(client, page_server, x, tray_host):
    process = client.start("--hidden", f"{page_server.origin}/chat")
    page_server.wait_loaded()
    item = tray_host.wait_for_item()
    time.sleep(1)
    assert x.visible_windows(process.pid) == [], "no window shown"
    tray_host.activate(item)
    x.wait_for_window(process.pid)


def test_a_hidden_start_without_a_tray_shows_the_window(client, page_server, x):
    process = client.start("--hidden", f"{page_server.origin}/chat")
    x.wait_for_window(process.pid)
    process.kill()
    wait_exit(process)
