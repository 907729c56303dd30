"""A second launch of the real client hands its link to a running client over loopback TCP and
exits 0. The running client is the single-instance harness: the client's own service, printing
each ShowWindow it posts."""

import os
import select
import socket
import subprocess

import pytest

HANG_GUARD_SECONDS = 60


@pytest.fixture
def env(tmp_path):
    # A private data folder, and no display: a launch that wrongly goes on to open a window
    # fails to and says so in the log instead of showing one.
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
                       XDG_DATA_HOME=str(tmp_path / "data"))
    return environment


def data_folder(env):
    return os.path.join(env["XDG_CONFIG_HOME"], "Tavi")


def read_line(process):
    ready, _, _ = select.select([process.stdout], [], [], HANG_GUARD_SECONDS)
    assert ready, "hang guard: no line from the harness"
    return process.stdout.readline()


@pytest.fixture
def first_client(env):
    process = subprocess.Popen([os.environ["TAVI_SINGLE_INSTANCE_HARNESS"]], env=env, stdout=subprocess.PIPE,
                               text=True, bufsize=1)
    assert read_line(process) == "ready\n"
    yield process
    process.kill()
    process.wait()


def second_launch(env, *args):
    return subprocess.run([os.environ["TAVI_BIN"], *args], env=env, capture_output=True, text=True,
                          timeout=HANG_GUARD_SECONDS)


@pytest.mark.parametrize("args, shown", [
    ((), "ShowWindow (none)\n"),
    (("tavi://invite/abc",), "ShowWindow tavi://invite/abc\n"),
    (("tavi://invite/line\nfeed\r",), "ShowWindow tavi://invite/linefeed\n"),
])
def test_a_second_launch_hands_over_and_exits_without_a_window(env, first_client, args, shown):
    instance = open(os.path.join(data_folder(env), "instance.txt")).read()
    result = second_launch(env, *args)
    assert result.returncode == 0, result.stderr
    assert read_line(first_client) == shown
    # Nothing else of the start-up ran: no log line, no state file of its own.
    assert sorted(os.listdir(data_folder(env))) == ["instance.txt"]
    assert open(os.path.join(data_folder(env), "instance.txt")).read() == instance


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.mark.parametrize("content", [
    lambda: f"{free_port()} 0123456789abcdef0123456789abcdef\n",  # the first client was killed
    lambda: "not an instance file",
])
def test_a_stale_instance_file_makes_the_launch_a_client_of_its_own(env, content):
    os.makedirs(data_folder(env))
    with open(os.path.join(data_folder(env), "instance.txt"), "w") as f:
        f.write(content())
    result = second_launch(env, "tavi://invite/abc")
    assert result.returncode == 0, result.stderr
    log = open(os.path.join(data_folder(env), "tavi.log")).read()
    assert log.startswith("window create failed: "), log
