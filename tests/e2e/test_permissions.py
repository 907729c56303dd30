"""A page's permission requests are the person's to answer, once per site and permission, as
with the other platform's engine; WebKit's mock capture devices stand in for a microphone."""

import time

import pytest

PROMPT = "Permission request"
ASK_FOR_MICROPHONE = """navigator.mediaDevices.getUserMedia({ audio: true }).then(function (stream) {
  var tracks = stream.getAudioTracks().length;
  stream.getTracks().forEach(function (track) { track.stop(); });
  return 'audio tracks: ' + tracks;
}, function (error) { return 'refused: ' + error.name; })"""


@pytest.fixture
def mock_client(client):
    client.env["TAVI_WEBKIT_MOCK_CAPTURE_DEVICES"] = "1"
    return client


def answer_prompt(x, pid, keys):
    prompt = x.wait_for_window_named(pid, PROMPT)
    x.run("xdotool", "windowactivate", "--sync", str(prompt))
    x.run("xdotool", "key", "--clearmodifiers", keys)


def assert_no_prompt(x, pid):
    time.sleep(0.5)
    assert x.windows_named(pid, PROMPT) == []


@pytest.mark.parametrize("keys, answer", [("alt+a", "audio tracks: 1"), ("alt+b", "refused: NotAllowedError")])
def test_a_microphone_request_is_asked_about_once_and_the_answer_kept_for_the_site(mock_client, page_server, x,
                                                                                    keys, answer):
    process = mock_client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    x.wait_for_window(process.pid)
    asked = page_server.send(page, ASK_FOR_MICROPHONE)
    x.wait_for_window_named(process.pid, PROMPT)
    assert not page_server.has_result(asked)  # waiting for the person
    answer_prompt(x, process.pid, keys)
    assert page_server.result(asked) == answer
    assert_no_prompt(x, process.pid)

    # The same site asks again, from a new document too: answered at once, no prompt.
    assert page_server.run(page, ASK_FOR_MICROPHONE) == answer
    mark = page_server.mark()
    page_server.run(page, "setTimeout(function () { location.reload(); }, 200), null")
    again = page_server.wait_loaded(start=mark)["loadId"]
    assert page_server.run(again, ASK_FOR_MICROPHONE) == answer
    assert_no_prompt(x, process.pid)


def test_closing_the_prompt_refuses_this_request_and_asks_again_next_time(mock_client, page_server, x):
    process = mock_client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    x.wait_for_window(process.pid)
    asked = page_server.send(page, ASK_FOR_MICROPHONE)
    answer_prompt(x, process.pid, "Escape")
    assert page_server.result(asked) == "refused: NotAllowedError"
    # A new document (WebKit itself refuses a document's repeated request after a refusal).
    mark = page_server.mark()
    page_server.run(page, "setTimeout(function () { location.reload(); }, 200), null")
    page = page_server.wait_loaded(start=mark)["loadId"]
    asked = page_server.send(page, ASK_FOR_MICROPHONE)
    answer_prompt(x, process.pid, "alt+a")
    assert page_server.result(asked) == "audio tracks: 1"


def test_a_request_while_the_window_is_hidden_waits_until_it_is_shown(mock_client, page_server, x, tray_host):
    process = mock_client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    item = tray_host.wait_for_item()
    x.close(window)  # with a tray icon, closing hides
    x.wait_until_hidden(process.pid)
    asked = page_server.send(page, ASK_FOR_MICROPHONE)
    time.sleep(1.5)
    assert x.windows_named(process.pid, PROMPT) == []
    assert not page_server.has_result(asked)

    tray_host.activate(item)
    x.wait_for_window(process.pid)
    answer_prompt(x, process.pid, "alt+a")
    assert page_server.result(asked) == "audio tracks: 1"


def test_russian_user_interface_asks_in_russian(mock_client, page_server, x):
    mock_client.env["LANG"] = "ru_RU.UTF-8"
    process = mock_client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    asked = page_server.send(page, ASK_FOR_MICROPHONE)
    deadline = time.monotonic() + 30
    while not (others := [w for w in x.windows_of(process.pid) if w != window]):
        assert time.monotonic() < deadline, "no prompt besides the main window"
        time.sleep(0.1)
    prompt = others[0]
    assert x.window_title(prompt) == "Запрос разрешения"
    x.run("xdotool", "windowactivate", "--sync", str(prompt))
    x.run("xdotool", "key", "Escape")
    assert page_server.result(asked) == "refused: NotAllowedError"
