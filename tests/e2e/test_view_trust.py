"""Which pages the bridge hears in the real client: the server the client chose, also where that
server redirected it, never a site a page navigated to; and connect links from outside."""

import time

from conftest import wait_exit

PICKER_BUTTON_BLUE = "#3b82f6"  # the picker page's Connect button: the page has painted
UNANSWERED = "no reply"


def capture_reply_or_timeout(page_server, load_id, seconds=3):
    """A bridge request's reply, or UNANSWERED when the client ignores the page."""
    return page_server.run(load_id, f"""Promise.race([
        taviDesktop.listCaptureSources(),
        new Promise(function (done) {{ setTimeout(function () {{ done({UNANSWERED!r}); }}, {seconds * 1000}); }})])""")


def test_a_redirect_of_the_clients_own_navigation_keeps_the_bridge(client, page_server):
    other_host = f"http://localhost:{page_server.port}"
    page_server.redirects["/start"] = f"{other_host}/chat"
    client.start(f"{page_server.origin}/start")
    landed = page_server.wait_loaded()
    assert landed["href"] == f"{other_host}/chat"
    assert capture_reply_or_timeout(page_server, landed["loadId"]) == {"ok": False, "sources": []}


def test_a_site_a_page_navigated_to_is_not_heard(client, page_server):
    client.start(f"{page_server.origin}/chat")
    first = page_server.wait_loaded()
    assert capture_reply_or_timeout(page_server, first["loadId"]) == {"ok": False, "sources": []}

    mark = page_server.mark()
    other_host = f"http://localhost:{page_server.port}"
    page_server.run(first["loadId"], f"setTimeout(function () {{ location.href = {other_host + '/elsewhere'!r}; }}, 100)")
    moved = page_server.wait_loaded(start=mark, href_part="/elsewhere")
    assert moved["href"].startswith(other_host)
    assert capture_reply_or_timeout(page_server, moved["loadId"]) == UNANSWERED


def test_a_connect_link_to_another_server_waits_on_the_picker_and_one_to_this_server_navigates(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    window = x.wait_for_window(process.pid)

    mark = page_server.mark()
    other_host = f"http://localhost:{page_server.port}"
    assert client.run(f"tavi://connect?url={other_host}/elsewhere").returncode == 0
    x.wait_for_colour(window, PICKER_BUTTON_BLUE)
    time.sleep(1)
    assert not page_server.reports_since(mark, "loaded"), "the other server is not opened before a click"
    assert not client.data_file("server_url.txt").exists() or \
        client.data_file("server_url.txt").read_text() != other_host

    process.kill()
    wait_exit(process)
    client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded(start=mark)
    mark = page_server.mark()
    assert client.run(f"tavi://connect?url={page_server.origin}/room").returncode == 0
    assert page_server.wait_loaded(start=mark, href_part="/room")["href"] == f"{page_server.origin}/room"
