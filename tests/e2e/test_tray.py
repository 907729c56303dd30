"""The tray icon as a tray host on the session bus sees it: icon, tooltip, clicks and menu."""

import os
import pathlib
import sys
import time

from conftest import wait_exit
from tray_host import TrayHost

sys.path.insert(0, str(pathlib.Path(os.environ.get("TAVI_SOURCE_DIR", pathlib.Path(__file__).parents[2])) / "tools"))
from tavi_release import picture  # noqa: E402

PIXMAP_SIZES = [16, 22, 24, 32, 48]


def test_tray_item_shows_the_icon_and_tooltip_and_its_clicks_and_menu_work(client, page_server, x, tray_host):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    window = x.wait_for_window(process.pid)
    item = tray_host.wait_for_item()
    assert item == f"org.kde.StatusNotifierItem-{process.pid}-1"

    pixmaps = tray_host.pixmaps(item, "IconPixmap")
    assert sorted(pixmaps) == PIXMAP_SIZES
    for size, pixels in pixmaps.items():
        assert pixels == picture.rgba(size), f"the {size} px pixmap is the picture drawn at {size} px"
    assert tray_host.item_property(item, "ToolTip")[2] == "Tavi"
    assert tray_host.item_property(item, "ItemIsMenu") is False
    menu = tray_host.menu_items(item)
    assert [props.get("label", props.get("type")) for _, props in menu] == [
        "Open Tavi", "separator", "Mute / Unmute", "Deafen / Undeafen", "separator", "Quit Tavi"]
    ids = {props["label"]: item_id for item_id, props in menu if "label" in props}

    x.run("xdotool", "windowmove", str(window), "250", "150")
    time.sleep(0.5)
    placed = x.geometry(window)
    x.close(window)
    x.wait_until_hidden(process.pid)
    tray_host.activate(item)
    x.wait_for_window(process.pid)
    time.sleep(0.5)
    assert x.geometry(window) == placed, "the window comes back where it was"

    x.close(window)
    x.wait_until_hidden(process.pid)
    mark = page_server.mark()
    tray_host.click_menu_item(item, ids["Mute / Unmute"])
    page_server.wait_event("toggle_mute", start=mark)
    assert x.visible_windows(process.pid) == [], "muting does not show the window"

    assert client.data_file("instance.txt").exists()
    tray_host.click_menu_item(item, ids["Quit Tavi"])
    assert wait_exit(process) == 0
    assert not client.data_file("instance.txt").exists()
    assert not tray_host.name_has_owner(item)


def test_a_tray_host_that_starts_after_the_client_gets_the_icon_and_closing_follows_it(client, page_server, x,
                                                                                        session_bus):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    window = x.wait_for_window(process.pid)
    time.sleep(0.5)  # the client is running without a tray
    host = TrayHost(session_bus)
    try:
        item = host.wait_for_item()
        assert item == f"org.kde.StatusNotifierItem-{process.pid}-1"
        x.close(window)
        x.wait_until_hidden(process.pid)
        assert process.poll() is None, "with the icon shown, closing hides"
        host.activate(item)
        x.wait_for_window(process.pid)
    finally:
        host.close()  # the tray host goes away: the icon with it
    time.sleep(0.5)
    x.close(window)
    assert wait_exit(process) == 0
    assert not client.data_file("instance.txt").exists()


def test_without_a_tray_host_closing_the_window_quits(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    window = x.wait_for_window(process.pid)
    assert client.data_file("instance.txt").exists()
    x.close(window)
    assert wait_exit(process) == 0
    assert not client.data_file("instance.txt").exists()
    assert client.data_file("window.txt").read_text().startswith("x=")


def test_without_a_display_the_client_logs_and_exits(client, page_server):
    del client.env["DISPLAY"]
    done = client.run(f"{page_server.origin}/chat")
    assert done.returncode == 0
    log = client.data_file("tavi.log").read_text()
    assert log.startswith("window create failed: ")
    assert not client.data_file("instance.txt").exists()
