"""A server that cannot be reached shows the client's own page instead of the engine's (near-black
text on the dark background, or a blank window for a port the engine blocks): it retries by itself
until the server answers, and the picker shortcut works on it, so a user whose server is down or
has moved is not stuck."""

import contextlib
import socket
import threading
import time

import pytest

from conftest import WAIT, PageServer

ERROR_PAGE_ACCENT = "#f59e0b"  # the bar on top of the page's card; no other page shows it
PICKER_BUTTON_BLUE = "#3b82f6"
BLOCKED_PORT = 6000  # X11's: on the engine's list of ports a page may never use


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def refusing_server():
    """Accepts every connection and closes it at once, before any answer."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    stop = threading.Event()

    def serve():
        while not stop.is_set():
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            connection.close()  # a reset, not even an empty answer

    threading.Thread(target=serve, daemon=True).start()
    try:
        yield listener.getsockname()[1]
    finally:
        stop.set()
        listener.close()


def wait_without_colour(x, window, colour, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while x.shows_colour(window, colour):
        assert time.monotonic() < deadline, f"window {window} kept showing {colour}"
        time.sleep(0.2)


def test_closed_port_shows_the_error_page_and_loads_the_server_once_it_answers(client, x):
    port = free_port()
    process = client.start(f"http://127.0.0.1:{port}/chat")
    window = x.wait_for_window(process.pid)
    x.wait_for_colour(window, ERROR_PAGE_ACCENT)

    server = PageServer(port)  # the server comes back on its address
    try:
        loaded = server.wait_loaded(href_part="/chat")
        assert loaded["desktop"] is not None, "the chat page has the bridge: it is the client's server"
        wait_without_colour(x, window, ERROR_PAGE_ACCENT)
    finally:
        server.close()


@pytest.mark.parametrize("unreachable", ["refusing", "blocked port"])
def test_picker_shortcut_on_the_error_page_leads_to_another_server(client, page_server, x, unreachable):
    with contextlib.ExitStack() as stack:
        port = stack.enter_context(refusing_server()) if unreachable == "refusing" else BLOCKED_PORT
        process = client.start(f"http://127.0.0.1:{port}/chat")
        window = x.wait_for_window(process.pid)
        x.wait_for_colour(window, ERROR_PAGE_ACCENT)

        x.run("xdotool", "windowactivate", "--sync", str(window))
        x.run("xdotool", "key", "--clearmodifiers", "ctrl+shift+s")
        wait_without_colour(x, window, ERROR_PAGE_ACCENT)
        x.wait_for_colour(window, PICKER_BUTTON_BLUE)
        x.run("xdotool", "key", "--clearmodifiers", "ctrl+a")
        x.run("xdotool", "type", "--delay", "20", f"{page_server.origin}/elsewhere")
        x.run("xdotool", "key", "Return")
        loaded = page_server.wait_loaded(href_part="/elsewhere")
        assert loaded["desktop"] is not None
    assert (client.data_file("server_url.txt").read_text().strip()) == page_server.origin
