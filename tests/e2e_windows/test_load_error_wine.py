"""A server that cannot be reached under the real tavi.exe, as the stand-in fails the navigation the
way the runtime does: the runtime's own error page carries no bridge, so the client loads its own
page in its place, naming the address and the reason, from which the picker is reached."""

import html

START = "http://chat.example/room"
CANNOT_CONNECT = 12  # COREWEBVIEW2_WEB_ERROR_STATUS


def test_a_failed_start_navigation_loads_the_clients_error_page_whose_bridge_reaches_the_picker(client, x):
    launch = client.start(START, unreachable={START: CANNOT_CONNECT})
    assert launch.wait_for_view()["uri"] == START
    x.wait_for_window(launch.pid)

    page = launch.wait_for_call("navigate_to_string")["html"]
    assert f'data-url="{html.escape(START)}"' in page
    assert "cannot connect to the server (WebView2 error 12)" in page
    launch.standin.wait_for(lambda line: line.get("event") == "navigation_completed" and line.get("success"))

    mark = launch.mark()
    launch.standin.command("message - server:pick")
    picker = launch.wait_for_call("navigate_to_string", mark)["html"]
    assert 'id="u"' in picker, "the picker replaced the error page"


def test_a_server_that_answers_again_loads_and_no_error_page_follows(client, x):
    launch = client.start(START, unreachable={START: CANNOT_CONNECT})
    launch.wait_for_view()
    x.wait_for_window(launch.pid)
    launch.wait_for_call("navigate_to_string")

    # The page's retry: a navigation of its own to the address, now answered.
    launch.standin.command(f"unreachable {START} 0")
    mark = launch.mark()
    launch.standin.command(f"navigate {START}")
    launch.standin.command("message - req:3:cap:list")
    assert launch.wait_for_script("__taviIpcResolve(3,", mark), "the server's page has the bridge"
    assert launch.calls("navigate_to_string", mark) == []
