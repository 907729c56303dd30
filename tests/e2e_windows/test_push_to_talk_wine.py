"""Push-to-talk in the real tavi.exe under Wine: the chosen key, pressed while another Wine
program has the focus, reaches the page once each way."""

import subprocess
import time

import pytest

from conftest import TRAY_SHELL, wait_until

PRESSED = 'window.__taviDesktopEvent && window.__taviDesktopEvent({"type":"ptt","active":true});'
RELEASED = 'window.__taviDesktopEvent && window.__taviDesktopEvent({"type":"ptt","active":false});'


@pytest.fixture
def other_program(wine, x):
    """A window of another Wine program, given the keyboard focus."""
    process = subprocess.Popen(["wine", TRAY_SHELL, "window"], env=wine.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_until(lambda: x.run("xdotool", "search", "--onlyvisible", "--name", "^Other program$",
                                      check=False).split(), "the other program's window")[0]
    x.run("xdotool", "windowactivate", "--sync", window)
    yield window
    process.kill()
    process.wait()


@pytest.fixture
def chat(client, x):
    launch = client.start()
    launch.wait_for_view()
    x.wait_for_window(launch.pid)
    return launch


def hold(x, key):
    """Holds the key for many polling periods of the monitor (16 ms)."""
    x.run("xdotool", "keydown", key)
    time.sleep(0.3)
    x.run("xdotool", "keyup", key)


def ptt_scripts(launch, mark):
    return [script for script in launch.scripts_evaluated(mark) if '"type":"ptt"' in script]


def test_the_key_reaches_the_page_once_down_and_once_up_while_another_program_has_the_focus(chat, other_program, x):
    x.run("xdotool", "windowactivate", "--sync", other_program)
    chat.standin.command("message - hotkey:ptt:1:KeyV")
    mark = chat.mark()
    x.run("xdotool", "keydown", "v")
    chat.wait_for_script('"active":true', mark)
    x.run("xdotool", "keyup", "v")
    chat.wait_for_script('"active":false', mark)
    chat.standin.command("message - hotkey:ptt:0:KeyV")
    chat.standin.command("ping")
    assert ptt_scripts(chat, mark) == [PRESSED, RELEASED]


def test_with_push_to_talk_off_a_key_reports_nothing(chat, other_program, x):
    mark = chat.mark()
    chat.standin.command("message - hotkey:ptt:0:KeyV")
    hold(x, "v")
    chat.standin.command("message - hotkey:ptt:1:KeyB")
    hold(x, "v")
    chat.standin.command("ping")
    assert ptt_scripts(chat, mark) == []
