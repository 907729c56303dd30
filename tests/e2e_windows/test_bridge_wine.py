"""The page's messages through the real tavi.exe's dispatcher under Wine, played by the stand-in:
what reaches the view, the data folder and the system's opener, and what is dropped."""

import pytest

DEFAULT_SERVER = "https://msk.tavi.example"


@pytest.fixture
def chat(client, x):
    """The client on its start address (the chat page)."""
    launch = client.start()
    assert launch.wait_for_view()["uri"] == DEFAULT_SERVER
    x.wait_for_window(launch.pid)
    return launch


@pytest.fixture
def picker(client, x):
    launch = client.start("--pick")
    assert launch.wait_for_view()["call"] == "navigate_to_string"
    x.wait_for_window(launch.pid)
    return launch


def navigations_after(launch, mark):
    return [line["uri"] for line in launch.calls("navigate", mark)]


def test_connect_saves_the_server_and_navigates_to_the_address(client, chat):
    mark = chat.mark()
    chat.standin.command("message - connect:https://chat.example.org/some/path")
    chat.wait_for_call("navigate", mark)
    assert navigations_after(chat, mark) == ["https://chat.example.org/some/path"]
    assert client.data_file("server_url.txt").read_text().strip() == "https://chat.example.org"


def test_connect_from_the_picker_s_own_document_is_obeyed(client, picker):
    mark = picker.mark()
    picker.standin.command("message - connect:https://chat.example.org")
    picker.wait_for_call("navigate", mark)
    assert navigations_after(picker, mark) == ["https://chat.example.org"]


@pytest.mark.parametrize("command", [
    "message https://elsewhere.example/ connect:https://elsewhere.example",  # another origin
    "message http://msk.tavi.example/ connect:https://elsewhere.example",  # another scheme
])
def test_messages_from_another_origin_are_dropped(client, chat, command):
    mark = chat.mark()
    chat.standin.command(command)
    chat.standin.command("ping")
    assert navigations_after(chat, mark) == []
    assert not client.data_file("server_url.txt").exists()


def test_a_document_the_picker_navigated_to_is_not_trusted(client, picker):
    picker.standin.command("navigate about:blank#elsewhere")
    mark = picker.mark()
    picker.standin.command("message - connect:https://chat.example.org")
    picker.standin.command("ping")
    assert navigations_after(picker, mark) == []
    assert not client.data_file("server_url.txt").exists()


def test_open_reaches_the_system_opener(client, chat):
    chat.standin.command("message - open:https://example.org/a%20page?q=1")
    assert client.wait_opened() == ["xdg-open https://example.org/a%20page?q=1"]


def test_a_new_window_request_is_refused_and_opened_outside(client, chat, x):
    lines = chat.standin.command("new_window https://example.org/new")
    [outcome] = [line for line in lines if line.get("event") == "new_window_outcome"]
    assert outcome["handled"] is True and outcome["new_window_set"] is False
    assert client.wait_opened() == ["xdg-open https://example.org/new"]
    assert len(x.visible_windows(chat.pid)) == 1, "no second window"


def test_a_request_gets_its_reply_as_an_evaluated_script(chat):
    mark = chat.mark()
    chat.standin.command("message - req:7:cap:list")
    script = chat.wait_for_script("__taviIpcResolve", mark)
    assert script == 'window.__taviIpcResolve && window.__taviIpcResolve(7,{"ok":false,"sources":[]});'


def test_the_clipboard_read_permission_is_granted_and_others_left_to_the_engine(chat):
    def outcome(kind):
        lines = chat.standin.command(f"permission {kind} {DEFAULT_SERVER}/")
        return next(line for line in lines if line.get("event") == "permission_outcome")

    assert outcome(6)["state"] == 1  # clipboard read: allow
    assert outcome(1)["state"] == 0  # microphone: the runtime's default handling
