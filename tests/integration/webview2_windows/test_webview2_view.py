"""The WebView2 view as the runtime sees it: what the kit hands to the loader and the controller,
what it does with the page's messages, new windows and permission requests, how it tracks its own
HTML document, and how it fails and recovers. The view runs in the host harness under Wine; the
stand-in loader logs each call and plays the page."""

import time

import pytest

from conftest import DEFAULT_ARGS
from standin import PERMISSION_KIND, PERMISSION_STATE

IPC_SCRIPT = ("Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> "
              "window.chrome.webview.postMessage(s) }) });")


def test_the_environment_gets_the_profile_folder_the_arguments_and_the_language(harness):
    [environment] = harness.standin.calls("create_environment")
    assert environment["browser_folder"] is None, "the installed runtime"
    assert environment["user_data_folder"] == "C:\\users\\tavi\\profile"
    [options] = harness.standin.calls("environment_options")
    assert options == {
        "call": "environment_options",
        "additional_browser_arguments": "--enable-gpu-rasterization --autoplay-policy=no-user-gesture-required",
        "language": "ru-RU",
        "target_compatible_browser_version": None,
        "allow_single_sign_on": False,
        "getters_ok": True,
        "query_interface_ok": True,
    }


def test_colour_settings_bounds_and_scripts_come_before_the_first_navigation(harness):
    calls = harness.standin.calls()
    names = [call["call"] for call in calls]
    first_navigation = names.index("navigate")
    assert "navigate_to_string" not in names

    [colour] = [call for call in calls if call["call"] == "put_default_background_color"]
    assert (colour["a"], colour["r"], colour["g"], colour["b"]) == (255, 0x10, 0x12, 0x16)

    settings = {call["name"]: call["value"] for call in calls if call["call"] == "put_setting"}
    assert settings == {
        "IsStatusBarEnabled": False, "IsZoomControlEnabled": False, "IsPinchZoomEnabled": False,
        "IsSwipeNavigationEnabled": False, "AreDevToolsEnabled": False,
        "AreBrowserAcceleratorKeysEnabled": True, "IsGeneralAutofillEnabled": True,
    }
    scripts = [call["script"] for call in calls if call["call"] == "add_script"]
    assert scripts == [IPC_SCRIPT, "window.bridge = 1;"], "the ipc script first, then the configured ones in order"

    [bounds] = [call for call in calls if call["call"] == "put_bounds"]
    assert (bounds["left"], bounds["top"], bounds["right"], bounds["bottom"]) == (0, 0, 800, 600)
    last_set_up = max(i for i, name in enumerate(names)
                      if name in ("put_default_background_color", "put_setting", "add_script", "put_bounds",
                                  "add_handler"))
    assert last_set_up < first_navigation
    assert calls[first_navigation]["uri"] == "https://chat.example/room"
    assert not [call for call in calls if call["call"] in ("unimplemented", "wrong_thread", "after_release")]


def last_bounds(harness):
    """The view's bounds as last set, once every stand-in line sent so far has arrived."""
    harness.standin.command("ping")
    bounds = [line for line in harness.standin.received() if line.get("call") == "put_bounds"][-1]
    return bounds["left"], bounds["top"], bounds["right"], bounds["bottom"]


def test_the_view_follows_the_client_area_and_stays_visible_while_minimised(harness):
    # The bounds of the window's first size can still be on their way: wait for those the resize made.
    harness.send("resize 640 480")
    harness.standin.wait_for(lambda line: line.get("call") == "put_bounds"
                             and (line["right"], line["bottom"]) == (640, 480))
    assert last_bounds(harness) == (0, 0, 640, 480)

    # Minimised, the page is not hidden from the engine (no throttling of a call in progress), and
    # the view is not squeezed to the empty client area.
    start = len(harness.standin.received())
    harness.send("minimize")
    harness.send("restore")
    bounds = harness.standin.wait_for_call("put_bounds", after=start)
    assert (bounds["right"], bounds["bottom"]) == (640, 480)
    assert [line for line in harness.standin.received()[start:] if line.get("call") == "put_is_visible"] == []
    assert [line for line in harness.standin.received()[start:] if line.get("call") == "put_bounds"
            and line["right"] - line["left"] < 640] == []


def test_the_view_hears_of_window_moves_and_takes_the_windows_focus(harness):
    start = len(harness.standin.received())
    harness.send("move 50 60")
    harness.standin.wait_for_call("notify_parent_window_position_changed", after=start)
    start = len(harness.standin.received())
    harness.send("focus")
    assert harness.standin.wait_for_call("move_focus", after=start)["reason"] == 0  # programmatic


def test_a_string_message_reaches_the_handler_with_its_documents_address(harness):
    assert harness.play("message https://chat.example/room connect:https://other.example") == [{
        "message": "connect:https://other.example", "document_url": "https://chat.example/room",
        "frame": "top", "source": "navigation"}]
    assert harness.play("message_json - {\"not\":\"a string\"}") == [], "a posted object is dropped"
    assert harness.play("message - line\\nfeed") == [{
        "message": "line\nfeed", "document_url": "https://chat.example/room", "frame": "top",
        "source": "navigation"}]


def test_a_new_window_is_refused_and_its_address_handed_over(harness):
    lines = harness.standin.command("new_window https://elsewhere.example/a?b=c")
    [outcome] = [line for line in lines if line.get("event") == "new_window_outcome"]
    assert outcome["handled"] is True and outcome["new_window_set"] is False
    assert harness.send("sync") == [{"new_window": "https://elsewhere.example/a?b=c"}]


@pytest.mark.parametrize("clipboard_read, expected", [
    ("granted", {kind: "allow" if name == "clipboard_read" else "default" for name, kind in PERMISSION_KIND.items()}),
    ("left to the engine", {kind: "default" for kind in PERMISSION_KIND.values()}),
])
def test_only_clipboard_read_is_granted_and_every_other_kind_left_to_the_runtime(start_harness, clipboard_read,
                                                                                   expected):
    args = DEFAULT_ARGS + (("--clipboard=engine",) if clipboard_read == "left to the engine" else ())
    harness = start_harness(*args)
    assert harness.next_line() == {"ready": True}
    states = {}
    for kind in PERMISSION_KIND.values():
        lines = harness.standin.command("permission %d https://chat.example/room" % kind)
        [outcome] = [line for line in lines if line.get("event") == "permission_outcome"]
        assert outcome["deferred"] is False
        states[kind] = {state: name for name, state in PERMISSION_STATE.items()}[outcome["state"]]
    assert states == expected


def test_scripts_are_evaluated_in_the_current_document(harness):
    start = len(harness.standin.received())
    harness.send("eval window.__tavi_event('mute', true)")
    call = harness.standin.wait_for_call("execute_script", after=start)
    assert call["script"] == "window.__tavi_event('mute', true)"
    assert call["source"] == "https://chat.example/room"


@pytest.mark.parametrize("html_uri", [None, "about:blank"], ids=["data address", "about:blank"])
def test_html_string_is_reported_only_for_the_kits_own_html_document(start_harness, html_uri):
    harness = start_harness("--html=<p>picker</p>", html_uri=html_uri)
    assert harness.next_line() == {"ready": True}
    [loaded] = harness.standin.calls("navigate_to_string")
    assert loaded["html"] == "<p>picker</p>"

    def source_of_next_message():
        [line] = harness.play("message - hello")
        return line["document_url"], line["source"]

    assert source_of_next_message() == ("about:blank", "html")
    harness.play("navigate about:blank")  # the page's own about:blank is not the kit's document
    assert source_of_next_message() == ("about:blank", "navigation")
    harness.send("load_html <p>again</p>")
    assert source_of_next_message() == ("about:blank", "html")
    harness.send("load_url https://chat.example/")
    assert source_of_next_message() == ("https://chat.example/", "navigation")


# The texts are Wine 8's own; Wine has none for some codes that Windows has a text for.
FAILURES = [
    # (why, harness arguments, stand-in failure, the line)
    ("no runtime: the loader call fails", (), "environment_call", "File not found. (0x80070002)"),
    ("the environment completes with an error", (), "environment", "File not found. (0x80070002)"),
    ("the controller completes with an error", (), "controller", "Access denied. (0x80070005)"),
    ("the controller fails with another code", (), "controller=80004005", "Call failed. (0x80004005)"),
    ("a code without a system text", (), "controller=8007139F", "Unknown error (0x8007139F)"),
    ("the thread is in the multi-threaded apartment", ("--com=mta",), None, "Unknown error (0x80010106)"),
]


@pytest.mark.parametrize("why, args, fail, text", FAILURES, ids=[failure[0] for failure in FAILURES])
def test_a_failed_build_gives_one_line_with_the_systems_text(start_harness, why, args, fail, text):
    harness = start_harness(*DEFAULT_ARGS, *args, fail=fail, connect=False)
    assert harness.until("failed") == [{"failed": "webview build failed: " + text}]
    assert harness.process.wait(timeout=120) == 0
    calls = harness.standin.calls()
    assert not [call for call in calls if call["call"] in ("navigate", "add_script", "unimplemented")]
    if fail is None:
        assert calls == [], "the loader is not called from the wrong apartment"


def test_a_failed_renderer_reloads_the_page(harness):
    start = len(harness.standin.received())
    assert harness.play("process_failed 1") == [
        {"log": "webview process failed: the page's render process exited; loading the page again"}]
    harness.standin.wait_for_call("reload", after=start)


def test_a_failed_renderer_under_the_kits_html_loads_the_html_again(start_harness):
    harness = start_harness("--html=<p>picker</p>")
    assert harness.next_line() == {"ready": True}
    harness.play("process_failed 1")
    assert [call["html"] for call in harness.standin.calls("navigate_to_string")] == ["<p>picker</p>"] * 2
    assert harness.standin.calls("reload") == []
    [line] = harness.play("message - still ours")
    assert line["source"] == "html"


def test_a_failed_browser_process_rebuilds_the_view_with_the_same_options_and_content(harness):
    harness.play("navigate https://chat.example/other")  # the page moved on by itself
    start = len(harness.standin.received())
    assert harness.play("process_failed 0") == [
        {"log": "webview process failed: the browser process exited; building the view again"}]
    navigation = harness.standin.wait_for_call("navigate", after=start)
    assert navigation["uri"] == "https://chat.example/other"
    harness.standin.command("ping")

    calls = harness.standin.calls()
    assert [call["call"] for call in calls].count("close") == 1
    options = harness.standin.calls("environment_options")
    assert len(options) == 2 and options[0] == options[1]
    assert [call["script"] for call in harness.standin.calls("add_script")] == [IPC_SCRIPT, "window.bridge = 1;"] * 2
    assert [call for call in calls if call["call"] == "put_setting"][:7] == \
           [call for call in calls if call["call"] == "put_setting"][7:]
    [line] = harness.play("message - after the rebuild")
    assert line["message"] == "after the rebuild" and line["document_url"] == "https://chat.example/other"
    assert harness.finish() == 0


def test_the_loader_refuses_threads_without_the_single_threaded_apartment(start_harness):
    harness = start_harness("--probe-loader", connect=False)
    assert [harness.next_line(), harness.next_line()] == [
        {"probe": "no_com", "result": "0x800401F0"},  # CO_E_NOTINITIALIZED
        {"probe": "mta", "result": "0x80010106"},  # RPC_E_CHANGED_MODE
    ]
    assert harness.process.wait(timeout=120) == 0


def test_a_call_of_a_view_slot_that_the_stand_in_leaves_out_is_logged_up_to_the_sdk_s_last_slot(start_harness):
    # Slots 46-60 of ICoreWebView2 follow the last one the stand-in implements; 60 ends the SDK's table.
    harness = start_harness("--probe-slots=46-60")
    assert [harness.next_line() for _ in range(15)] == [{"slot": n, "result": "0x80004001"} for n in range(46, 61)]
    assert harness.process.wait(timeout=120) == 0
    assert [(call["interface"], call["slot"]) for call in harness.standin.calls("unimplemented")] == \
           [("view", n) for n in range(46, 61)]


def test_the_runtime_refuses_calls_from_another_thread(harness):
    start = len(harness.standin.received())
    harness.send("eval_off_thread window.__tavi_event('x')")
    harness.send("eval on the right thread")
    refused = harness.standin.wait_for_call("wrong_thread", after=start)
    assert refused["method"] == "ExecuteScript"
    harness.standin.wait_for(lambda line: line.get("script") == "on the right thread", after=start)
    assert [line["script"] for line in harness.standin.received()[start:] if line.get("call") == "execute_script"] == \
           ["on the right thread"]


def test_a_script_completion_that_fails_inside_the_call_ends_the_build(start_harness):
    harness = start_harness(*DEFAULT_ARGS, fail="script_now", connect=False)
    assert harness.until("failed") == [{"failed": "webview build failed: Call failed. (0x80004005)"}]
    assert harness.process.wait(timeout=120) == 0
    calls = [call["call"] for call in harness.standin.calls()]
    assert [call for call in calls if call in ("add_script", "navigate", "after_release", "unimplemented")] == \
           ["add_script"], "no call after the failure released the view"


BROWSER_EXITED = {"log": "webview process failed: the browser process exited; building the view again"}


def test_a_rebuild_waits_for_the_old_browser_process_to_end(start_harness):
    # The stand-in's environment on a folder that a browser process still holds fails, as the runtime's does.
    harness = start_harness(*DEFAULT_ARGS, env={"WEBVIEW2_STANDIN_BROWSER_PROCESS": "1500"})
    assert harness.next_line() == {"ready": True}
    start = len(harness.standin.received())
    harness.standin.command("process_failed 0")
    assert harness.standin.wait_for_call("navigate", after=start)["uri"] == "https://chat.example/room"
    lines = harness.standin.received()[start:]
    ended = [n for n, line in enumerate(lines) if line.get("event") == "browser_process_ended"]
    created = [n for n, line in enumerate(lines) if line.get("call") == "create_environment"]
    assert len(ended) == 1 and len(created) == 1 and ended[0] < created[0]
    assert [line["result"] for line in lines if line.get("event") == "environment_completed"] == [0]
    assert harness.send("sync") == [BROWSER_EXITED]
    assert harness.finish() == 0


def test_a_failed_rebuild_is_tried_again_then_reported_and_the_client_s_page_builds_the_view(start_harness):
    harness = start_harness(*DEFAULT_ARGS, "--failures", fail="environment@2-5")
    assert harness.next_line() == {"ready": True}
    began = time.monotonic()
    harness.standin.command("process_failed 0")
    error = "File not found. (0x80070002)"
    assert harness.until("load_failed") == [
        BROWSER_EXITED,
        {"log": f"webview rebuild failed: {error}; trying again in 500 ms"},
        {"log": f"webview rebuild failed: {error}; trying again in 1000 ms"},
        {"log": f"webview rebuild failed: {error}; trying again in 2000 ms"},
        {"log": f"webview rebuild failed: {error}; gave up after 4 tries"},
        {"load_failed": "https://chat.example/room", "error": f"the web view could not be built again: {error}"}]
    assert time.monotonic() - began >= 3.5
    assert len(harness.standin.calls("create_environment")) == 5

    # The client's error page, loaded into no view, builds one (the sixth environment succeeds) and
    # shows there; its Retry then loads the address as the client's own navigation.
    start = len(harness.standin.received())
    harness.send("load_html <p>cannot reach</p>")
    assert harness.standin.wait_for_call("navigate_to_string", after=start)["html"] == "<p>cannot reach</p>"
    harness.send("load_url https://chat.example/room")
    assert harness.standin.wait_for_call("navigate", after=start)["uri"] == "https://chat.example/room"
    assert harness.finish() == 0


def commits(lines):
    return [(line["committed"], line["started_by"]) for line in lines if "committed" in line]


def test_the_clients_navigation_is_reported_as_the_clients_where_its_redirects_end(start_harness):
    harness = start_harness("--commits", "--url=http://chat.example/start",
                            redirects={"http://chat.example/start": "https://www.chat.example/hop",
                                       "https://www.chat.example/hop": "https://www.chat.example/room"})
    lines = harness.until("committed")
    assert lines == [{"ready": True}, {"committed": "https://www.chat.example/room", "started_by": "client"}]
    # The harness's lines and the stand-in's log come over two channels: wait for the log to reach
    # the last start before reading it.
    harness.standin.wait_for(lambda line: line.get("event") == "navigation_starting" and "call" not in line
                             and line.get("uri") == "https://www.chat.example/room")
    starts = [line for line in harness.standin.received()
              if line.get("event") == "navigation_starting" and "call" not in line]
    assert [(line["uri"], line["redirected"]) for line in starts] == [
        ("http://chat.example/start", False), ("https://www.chat.example/hop", True),
        ("https://www.chat.example/room", True)]
    assert len({line["id"] for line in starts}) == 1, "a redirect keeps the navigation"

    # The same redirect again, now asked for by load_url on the running view.
    assert commits(harness.send("load_url http://chat.example/start") + harness.send("sync")) == [
        ("https://www.chat.example/room", "client")]


def test_the_pages_navigations_are_reported_as_the_pages_even_where_they_redirect(start_harness):
    harness = start_harness("--commits", "--url=https://chat.example/room")
    assert harness.until("committed")[-1] == {"committed": "https://chat.example/room", "started_by": "client"}
    assert commits(harness.play("navigate https://elsewhere.example/")) == [("https://elsewhere.example/", "page")]

    # A page's navigation back to the client's address and on through the server's redirect.
    harness.standin.command("redirect https://chat.example/again https://chat.example/room")
    assert commits(harness.play("navigate https://chat.example/again")) == [("https://chat.example/room", "page")]

    # Neither the kit's own HTML document nor a reload after a failed renderer is a navigation
    # of the client's.
    assert commits(harness.send("load_html <p>picker</p>") + harness.send("sync")) == [("about:blank", "page")]
    assert commits(harness.send("load_url https://chat.example/room") + harness.send("sync")) == [
        ("https://chat.example/room", "client")]
    assert commits(harness.play("process_failed 1")) == [("https://chat.example/room", "page")]


def test_a_rebuilt_view_shows_the_pages_document_again_as_the_pages(start_harness):
    harness = start_harness("--commits", "--url=https://chat.example/room")
    harness.until("committed")
    assert commits(harness.play("navigate https://elsewhere.example/")) == [("https://elsewhere.example/", "page")]
    start = len(harness.standin.received())
    harness.standin.command("process_failed 0")
    harness.standin.wait_for_event("navigation_completed", after=start)
    assert commits(harness.send("sync")) == [("https://elsewhere.example/", "page")], \
        "the rebuilt view's navigation must not move the client's trust to where the page went"
