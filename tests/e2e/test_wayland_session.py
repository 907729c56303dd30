"""The client in a Wayland session (weston's headless backend, the window through XWayland): the
cases of the Xvfb layer that a session's kind can change, run here as they are written there. The
window stays on GDK's X11 backend, so they hold unchanged. Those that click with the pointer, read
the active window or restore a position are written anew or left to the Xvfb layer (see
wayland_session.py for what weston's XWayland does not offer)."""

import time

from test_bridge import (  # noqa: F401
    test_capture_requests_get_their_negative_replies_each_under_its_own_id,
    test_the_bridge_object_describes_the_desktop,
)
from conftest import wait_exit
from test_desktop_integration import (  # noqa: F401
    test_the_window_class_names_the_desktop_entry_and_the_window_carries_the_icon,
)
from test_single_instance import (  # noqa: F401
    test_invite_link_reaches_the_hidden_chat_page_without_a_reload_and_shows_the_window,
)
from wayland_session import client, display, weston, x  # noqa: F401  (the Wayland session's fixtures)


def test_the_window_shows_the_page_through_xwayland(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    window = x.wait_for_window(process.pid)
    assert x.window_title(window)
    x.wait_for_colour(window, "#1d4ed8")  # the test page's blue link block, drawn


def test_links_and_new_window_requests_go_to_the_system_browser_and_open_no_window(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    mark = page_server.mark()
    page_server.run(page, "document.getElementById('blank').click(), null")
    page_server.run(page, "window.open('https://example.invalid/opened'), null")
    deadline = time.monotonic() + 30
    while len(client.opened()) < 2 and time.monotonic() < deadline:
        time.sleep(0.1)
    assert sorted(client.opened()) == ["http://example.invalid/from-a-link", "https://example.invalid/opened"]
    assert x.visible_windows(process.pid) == [window]
    assert not [r for r in page_server.reports_since(mark) if r["kind"] in ("loaded", "left")], "the page stayed"


def test_the_tray_item_shows_and_hides_the_window_and_its_menu_quits(client, page_server, x, tray_host):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    window = x.wait_for_window(process.pid)
    item = tray_host.wait_for_item()
    menu = {props["label"]: item_id for item_id, props in tray_host.menu_items(item) if "label" in props}
    x.close(window)  # to the tray
    x.wait_until_hidden(process.pid)
    tray_host.activate(item)
    assert x.wait_for_window(process.pid) == window
    mark = page_server.mark()
    tray_host.click_menu_item(item, menu["Mute / Unmute"])
    page_server.wait_event("toggle_mute", start=mark)
    tray_host.click_menu_item(item, menu["Quit Tavi"])
    assert wait_exit(process) == 0

