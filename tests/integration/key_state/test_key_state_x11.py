"""The X11 key reader that push-to-talk polls, against a private Xvfb server: keys pressed with
XTEST (xdotool) read as down while held, by virtual-key code, extra mouse buttons included."""

import os
import select
import subprocess

import pytest

HANG_GUARD_SECONDS = 60


@pytest.fixture(scope="module")
def display():
    # Two servers that start at the same moment can both pick the same free display number, and
    # the loser exits; another attempt then takes the next number.
    for _attempt in range(5):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                                  pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], HANG_GUARD_SECONDS)
        assert ready, "hang guard: Xvfb did not start"
        number = os.read(read_end, 16).decode().strip()
        os.close(read_end)
        if number:
            break
        server.wait()
    assert number, "Xvfb did not start"
    yield ":" + number
    server.kill()
    server.wait()


@pytest.fixture
def reader(display):
    env = dict(os.environ, DISPLAY=display)
    process = subprocess.Popen([os.environ["TAVI_KEY_STATE_HARNESS"], "56", "A1", "A5", "05", "06", "01"], env=env,
                               stdout=subprocess.PIPE, text=True, bufsize=1)

    def next_line():
        ready, _, _ = select.select([process.stdout], [], [], HANG_GUARD_SECONDS)
        assert ready, "hang guard: the reader reported nothing"
        return process.stdout.readline().strip()

    def xdotool(*args):
        done = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=HANG_GUARD_SECONDS)
        assert done.returncode == 0, f"xdotool {' '.join(args)} on {display}: {done.stderr}"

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
