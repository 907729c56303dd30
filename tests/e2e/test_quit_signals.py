"""The signals that end a session's programs (a logout, a service manager's stop, kill, Ctrl+C)
wind the client down as the tray's quit does. Killed without it, instance.txt stayed behind and
whoever listened on its old port next received the next launch's link, invite code included."""

import signal

import pytest

from conftest import wait_exit


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP],
                         ids=["SIGTERM", "SIGINT", "SIGHUP"])
def test_quit_signal_removes_instance_file_and_saves_the_placement(client, page_server, x, signal_number):
    process = client.start(f"{page_server.origin}/chat")
    page_server.wait_loaded()
    x.wait_for_window(process.pid)
    instance = client.data_file("instance.txt")
    assert instance.exists(), "the running client has its rendezvous"
    assert not client.data_file("window.txt").exists()

    process.send_signal(signal_number)
    assert wait_exit(process) == 0
    assert not instance.exists(), "the rendezvous went with the client"
    placement = dict(line.split("=", 1) for line in client.data_file("window.txt").read_text().splitlines())
    assert (placement["w"], placement["h"], placement["maximized"]) == ("1280", "800", "0")
