"""The Windows client's hand-over under Wine: tavi.exe as the second launch, the single-instance
harness (the client's own service, printing each ShowWindow) as the running client."""

import os
import select
import socket
import subprocess

import pytest

from conftest import HANG_GUARD_SECONDS, wine


def read_line(process):
    ready, _, _ = select.select([process.stdout], [], [], HANG_GUARD_SECONDS)
    assert ready, f"hang guard: no line from the single-instance harness within {HANG_GUARD_SECONDS:.0f} s"
    return process.stdout.readline()


@pytest.fixture
def first_client(data_folder):
    process = subprocess.Popen(["wine", os.environ["TAVI_SINGLE_INSTANCE_HARNESS"]], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, bufsize=1)
    assert read_line(process) == "ready\n"
    yield process
    process.kill()
    process.wait(HANG_GUARD_SECONDS)


@pytest.mark.parametrize("args, shown", [
    ((), "ShowWindow (none)\n"),
    (("tavi://invite/abc",), "ShowWindow tavi://invite/abc\n"),
    (("tavi://invite/line\nfeed",), "ShowWindow tavi://invite/linefeed\n"),
])
def test_a_second_launch_hands_over_and_exits_without_a_window(data_folder, first_client, tavi_exe, args, shown):
    instance = (data_folder / "instance.txt").read_text()
    result = wine(tavi_exe, *args)
    assert result.returncode == 0, result.stderr
    assert read_line(first_client) == shown
    assert not (data_folder / "tavi.log").exists(), "nothing else of the start-up ran"
    assert (data_folder / "instance.txt").read_text() == instance


def test_a_port_where_nothing_listens_makes_the_launch_a_client_of_its_own(data_folder, tavi_exe):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    data_folder.mkdir(parents=True, exist_ok=True)
    (data_folder / "instance.txt").write_text(f"{port} 0123456789abcdef0123456789abcdef\n")
    # Without an X display the window kit cannot make a window: the start-up that follows a failed
    # hand-over ends there, which shows that it ran.
    without_display = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
    result = wine(tavi_exe, "tavi://invite/abc", env=without_display)
    assert result.returncode == 0, result.stderr
    log = (data_folder / "tavi.log").read_text()
    assert log.startswith("window create failed: ") and log.count("\n") == 1, log
