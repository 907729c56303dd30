"""The X11 key reader that push-to-talk polls, against a private Xvfb server: keys pressed with
XTEST (xdotool) read as down while held, by virtual-key code, extra mouse buttons included."""

import os
import pathlib
import select
import subprocess
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support" / "python"))
from servers import XServer  # noqa: E402

HANG_GUARD_SECONDS = 60


@pytest.fixture(scope="module")
def x_server():
    server = XServer(screen="640x480x24")
    yield server
    server.close()


@pytest.fixture
def reader(x_server):
    env = dict(os.environ, DISPLAY=x_server.display)
    process = subprocess.Popen([os.environ["TAVI_KEY_STATE_HARNESS"], "56", "A1", "A5", "05", "06", "01"], env=env,
                               stdout=subprocess.PIPE, text=True, bufsize=1)

    def next_line():
        ready, _, _ = select.select([process.stdout], [], [], HANG_GUARD_SECONDS)
        assert ready, "hang guard: the reader reported nothing"
        return process.stdout.readline().strip()

    def xdotool(*args):
        done = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)
        assert done.returncode == 0, f"xdotool {' '.join(args)}: {done.stderr}; {x_server.describe()}"

    assert next_line() == "ready"
    yield next_line, xdotool
    process.kill()
    process.wait()


@pytest.mark.parametrize("press, release, code", [
    (("keydown", "v"), ("keyup", "v"), "56"),                  # KeyV
    (("keydown", "Shift_R"), ("keyup", "Shift_R"), "A1"),      # ShiftRight
    (("keydown", "Alt_R"), ("keyup", "Alt_R"), "A5"),          # AltRight
    (("mousedown", "8"), ("mouseup", "8"), "05"),              # Mouse3: first extra button
    (("mousedown", "9"), ("mouseup", "9"), "06"),              # Mouse4: second extra button
    (("mousedown", "1"), ("mouseup", "1"), "01"),
])
def test_a_held_key_reads_as_down_until_released(reader, press, release, code):
    next_line, xdotool = reader
    xdotool(*press)
    assert next_line() == code + " down"
    xdotool(*release)
    assert next_line() == code + " up"
