"""Spelling is checked as the person types, in the language of the user's locale (Debian's
hunspell-en-us dictionary for en_US)."""

import subprocess
import time

from conftest import WAIT

EDITOR = """(function () {
  var editor = document.createElement('textarea');
  editor.spellcheck = true;
  editor.style.cssText = 'position:fixed;left:20px;top:160px;width:900px;height:200px;font:32px sans-serif;' +
      'background:#000;color:#fff;border:0;outline:none;caret-color:transparent';
  document.body.appendChild(editor);
  editor.focus();
  return document.activeElement === editor;
})()"""


def red_pixels(x, window):
    """How many pixels of the window are near red, the colour of WebKit's misspelling marks."""
    env = {"DISPLAY": x.display, "PATH": "/usr/bin:/bin"}
    image = subprocess.run(["import", "-window", str(window), "miff:-"], env=env, capture_output=True,
                           timeout=30, check=True).stdout
    count = subprocess.run(["convert", "miff:-", "-fuzz", "30%", "-fill", "black", "+opaque", "red", "-fill", "white",
                            "-opaque", "red", "-format", "%[fx:round(mean*w*h)]", "info:"],
                           input=image, env=env, capture_output=True, timeout=30, check=True).stdout
    return int(count)


def wait_red(x, window, wanted):
    deadline = time.monotonic() + WAIT
    while (red_pixels(x, window) > 0) != wanted:
        assert time.monotonic() < deadline, f"misspelling marks shown is not {wanted}"
        time.sleep(0.3)


def test_a_misspelt_word_is_marked_and_the_mark_goes_with_the_correction(client, page_server, x):
    process = client.start(f"{page_server.origin}/chat")
    page = page_server.wait_loaded()["loadId"]
    window = x.wait_for_window(process.pid)
    x.run("xdotool", "windowactivate", "--sync", str(window))
    assert page_server.run(page, EDITOR) is True
    assert red_pixels(x, window) == 0

    x.run("xdotool", "type", "--delay", "30", "the quick wordd ")
    wait_red(x, window, True)

    x.run("xdotool", "key", "ctrl+a", "BackSpace")
    x.run("xdotool", "type", "--delay", "30", "the quick word ")
    wait_red(x, window, False)
