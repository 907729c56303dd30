"""The real tavi.exe under Wine when the browser's processes fail (played by the stand-in): the
failure is logged and the client recovers, and the page's messages still reach the dispatcher."""

DEFAULT_SERVER = "https://msk.tavi.example"


def start_chat(client, x):
    launch = client.start()
    launch.wait_for_view()
    x.wait_for_window(launch.pid)
    return launch


def test_a_failed_renderer_reloads_the_page(client, x):
    launch = start_chat(client, x)
    mark = launch.mark()
    launch.standin.command("process_failed 1")
    launch.wait_for_call("reload", mark)
    assert "webview process failed: the page's render process exited; loading the page again\n" in client.log()


def test_a_failed_browser_process_rebuilds_the_view_and_the_bridge_still_works(client, x):
    launch = start_chat(client, x)
    mark = launch.mark()
    launch.standin.command("process_failed 0")
    assert launch.wait_for_call("navigate", mark)["uri"] == DEFAULT_SERVER
    assert len(launch.calls("create_environment")) == 2
    assert "webview process failed: the browser process exited; building the view again\n" in client.log()

    mark = launch.mark()
    launch.standin.command("message - connect:https://chat.example.org")
    assert launch.wait_for_call("navigate", mark)["uri"] == "https://chat.example.org"
    assert launch.process.poll() is None


def test_a_view_that_cannot_be_built_again_gives_way_to_the_clients_error_page(client, x):
    # The second to fifth environments fail: the rebuild and its three retries.
    launch = client.start(fail="environment@2-5")
    launch.wait_for_view()
    x.wait_for_window(launch.pid)
    mark = launch.mark()
    launch.standin.command("process_failed 0")
    page = launch.wait_for_call("navigate_to_string", mark)["html"]
    assert f'data-url="{DEFAULT_SERVER}"' in page and ">Retry</button>" in page
    assert "the web view could not be built again: File not found. (0x80070002)" in page
    assert len(launch.calls("create_environment")) == 6, "the error page built the view it shows in"
    assert "webview rebuild failed: File not found. (0x80070002); gave up after 4 tries\n" in client.log()
    assert launch.process.poll() is None
