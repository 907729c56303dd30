"""Which documents the real tavi.exe's bridge hears under Wine, as the stand-in plays the
navigations: the server the client started on, also where that server redirected the client's own
navigation (http to https on another host), never a site a page navigated to."""

START = "http://chat.example/start"
REDIRECTED = "https://www.chat.example/room"


def reply_marker(request_id):
    return f"__taviIpcResolve({request_id},"


def test_the_bridge_follows_the_clients_redirect_to_https_and_not_a_pages_navigation(client, x):
    launch = client.start(START, redirects={START: REDIRECTED})
    assert launch.wait_for_view()["uri"] == START
    x.wait_for_window(launch.pid)
    launch.standin.wait_for(lambda line: line.get("event") == "navigation_completed" and "call" not in line)
    [redirect] = [line for line in launch.standin.received()
                  if line.get("event") == "navigation_starting" and line.get("redirected")]
    assert redirect["uri"] == REDIRECTED

    mark = launch.mark()
    launch.standin.command("message - req:7:cap:list")
    assert launch.wait_for_script(reply_marker(7), mark), "the redirected start page's bridge is heard"

    # A site the page navigated to is not heard; the page's way back to the client's server is.
    # The dispatcher answers in order, so once 9 is answered, 8 never will be.
    mark = launch.mark()
    launch.standin.command("navigate https://elsewhere.example/")
    launch.standin.command("message - req:8:cap:list")
    launch.standin.command(f"navigate {REDIRECTED}")
    launch.standin.command("message - req:9:cap:list")
    launch.wait_for_script(reply_marker(9), mark)
    assert [script for script in launch.scripts_evaluated(mark) if reply_marker(8) in script] == []
