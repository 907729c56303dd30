"""Push-to-talk in a Wayland session: the key is bound as a global shortcut of the real
xdg-desktop-portal frontend, whose test backend plays the compositor; without the portal, when the
binding is refused and in an X11 session the XInput 2 watcher hears the key through XWayland."""

import pathlib
import time

import pytest

from conftest import WAIT
from shortcuts_backend import PortalFrontend, ShortcutsBackend, write_portal_folder
from wayland_session import client, display, weston, x  # noqa: F401  (the Wayland session's fixtures)

SHORTCUT_ID = "push-to-talk"
LOG_PORTAL = "push-to-talk: GlobalShortcuts portal"
LOG_X11_SESSION = "push-to-talk: XInput 2 (X11 session)"
LOG_NO_PORTAL = "push-to-talk: XInput 2 (no GlobalShortcuts portal)"
LOG_REFUSED = "push-to-talk: XInput 2 (the desktop refused the shortcut)"


@pytest.fixture
def portal(session_bus, tmp_path):
    """Starts the frontend on the test's bus, with the test backend (which it returns) or without."""
    started = []

    def start(backend=True, refuse=False):
        shortcuts = ShortcutsBackend(session_bus, refuse=refuse) if backend else None
        folder = tmp_path / "portals"
        if shortcuts:
            write_portal_folder(folder)
        else:
            folder.mkdir(exist_ok=True)
        runtime = tmp_path / "portal-runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        frontend = PortalFrontend(session_bus, folder, str(runtime))
        started.append((shortcuts, frontend))
        assert (frontend.shortcuts_version() is not None) == backend
        return shortcuts

    yield start
    for shortcuts, frontend in started:
        frontend.close()
        if shortcuts:
            shortcuts.close()


def ptt_reports(page_server, start):
    """The ptt events since `start`, in the order the page received them."""
    events = [r for r in page_server.reports_since(start, "event") if r["event"]["type"] == "ptt"]
    return [r["event"]["active"] for r in sorted(events, key=lambda r: (r["loadId"], r["seq"]))]


def wait_ptt(page_server, start, count, what):
    page_server.wait_for(lambda r: len(ptt_reports(page_server, start)) >= count, what, start=start)
    return ptt_reports(page_server, start)


def set_key(page_server, page, key, on=True):
    page_server.run(page, f"taviDesktop.setGlobalHotkeys({{ pttEnabled: {'true' if on else 'false'}, pttKey: '{key}' }})")


def log_lines(client):
    path = client.data_file("tavi.log")
    return path.read_text().splitlines() if path.exists() else []


def wait_log(client, line):
    deadline = time.monotonic() + WAIT
    while line not in log_lines(client):
        assert time.monotonic() < deadline, f"no log line {line!r}; the log: {log_lines(client)}"
        time.sleep(0.05)


def binds(calls):
    return [(session, details) for method, session, details in calls if method == "BindShortcuts"]


def start_client(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    x.wait_for_window(process.pid)  # shown through XWayland
    return page


def test_the_key_is_bound_as_a_shortcut_and_its_presses_reach_the_page_in_order(client, page_server, x, portal):
    backend = portal()
    page = start_client(client, page_server, x)
    set_key(page_server, page, "KeyV")
    calls = backend.wait_for_calls(lambda c: binds(c), "BindShortcuts")
    [(session, details)] = binds(calls)
    assert details["shortcuts"] == [(SHORTCUT_ID, {"description": "Push to talk", "preferred_trigger": "v"})]
    assert [method for method, _, _ in calls] == ["CreateSession", "BindShortcuts"]
    wait_log(client, LOG_PORTAL)

    mark = page_server.mark()
    backend.press(session, SHORTCUT_ID)
    assert wait_ptt(page_server, mark, 1, "ptt active") == [True]
    backend.release(session, SHORTCUT_ID)
    assert wait_ptt(page_server, mark, 2, "ptt released") == [True, False]
    backend.press(session, SHORTCUT_ID)  # a press shorter than anything the client could poll
    backend.release(session, SHORTCUT_ID)
    assert wait_ptt(page_server, mark, 4, "the short press") == [True, False, True, False]

    # The shortcut is the path: the key typed into XWayland is not read besides it.
    x.run("xdotool", "keydown", "v")
    x.run("xdotool", "keyup", "v")
    page_server.run(page, "null")  # a round trip through the page: anything sent before has arrived
    time.sleep(0.3)
    assert ptt_reports(page_server, mark) == [True, False, True, False]
    assert log_lines(client).count(LOG_PORTAL) == 1


def test_a_key_change_binds_in_a_new_session_and_switching_off_closes_it(client, page_server, x, portal):
    backend = portal()
    page = start_client(client, page_server, x)
    set_key(page_server, page, "KeyV")
    [(first, _)] = binds(backend.wait_for_calls(lambda c: binds(c), "the first BindShortcuts"))
    mark = page_server.mark()
    backend.press(first, SHORTCUT_ID)
    assert wait_ptt(page_server, mark, 1, "the old key pressed") == [True]
    mark = page_server.mark()

    set_key(page_server, page, "F8")  # while held: released, then bound anew
    calls = backend.wait_for_calls(lambda c: len(binds(c)) == 2, "the second BindShortcuts")
    [_, (second, details)] = binds(calls)
    assert second != first
    assert details["shortcuts"] == [(SHORTCUT_ID, {"description": "Push to talk", "preferred_trigger": "F8"})]
    # The frontend passes the old session's Close on by itself, not in step with the new session.
    backend.wait_for_calls(lambda c: ("Close", first, {}) in c, "the first session closed")
    assert wait_ptt(page_server, mark, 1, "the old key released") == [False]
    backend.press(second, SHORTCUT_ID)
    backend.release(second, SHORTCUT_ID)
    assert wait_ptt(page_server, mark, 3, "the new key's press") == [False, True, False]

    set_key(page_server, page, "F8", on=False)
    backend.wait_for_calls(lambda c: ("Close", second, {}) in c, "the second session closed")
    assert [method for method, _, _ in backend.recorded()].count("CreateSession") == 2
    assert log_lines(client).count(LOG_PORTAL) == 1, "one switch-on, one line"

    set_key(page_server, page, "F8")  # switched on again: a new session, and the path told again
    backend.wait_for_calls(lambda c: len(binds(c)) == 3, "the third BindShortcuts")
    deadline = time.monotonic() + WAIT
    while log_lines(client).count(LOG_PORTAL) < 2:
        assert time.monotonic() < deadline, log_lines(client)
        time.sleep(0.05)


@pytest.mark.parametrize("case", ["no portal", "refused", "X11 session"])
def test_without_a_bound_shortcut_xinput2_hears_the_key_and_the_log_says_why(case, client, page_server, x, portal):
    backend = portal(backend=case != "no portal", refuse=case == "refused")
    if case == "X11 session":
        del client.env["WAYLAND_DISPLAY"]
        client.env["XDG_SESSION_TYPE"] = "x11"
    page = start_client(client, page_server, x)
    set_key(page_server, page, "KeyV")
    expected_line = {"no portal": LOG_NO_PORTAL, "refused": LOG_REFUSED, "X11 session": LOG_X11_SESSION}[case]
    wait_log(client, expected_line)

    mark = page_server.mark()
    x.run("xdotool", "keydown", "v")
    assert wait_ptt(page_server, mark, 1, "ptt active through XInput 2") == [True]
    x.run("xdotool", "keyup", "v")
    assert wait_ptt(page_server, mark, 2, "ptt released through XInput 2") == [True, False]
    assert [line for line in log_lines(client) if line.startswith("push-to-talk:")] == [expected_line]
    if case == "refused":
        calls = backend.wait_for_calls(lambda c: any(method == "Close" for method, _, _ in c), "the refused session closed")
        assert [method for method, _, _ in calls] == ["CreateSession", "BindShortcuts", "Close"]
    if case == "X11 session":
        assert backend.recorded() == [], "an X11 session never asks the portal"
