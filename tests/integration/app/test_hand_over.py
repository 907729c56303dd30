"""A second launch of the real client hands its link to a running client over loopback TCP and
exits 0. The running client is the single-instance harness: the client's own service, printing
each ShowWindow it posts."""

import os
import select
import signal
import socket
import subprocess
import time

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


def test_a_launch_refused_at_first_tries_again_until_the_running_client_listens(env):
    # The client is still binding its listener (or its queue was full): the port refuses for a
    # while, and the launch keeps trying instead of becoming a second client.
    port = free_port()
    os.makedirs(data_folder(env))
    with open(os.path.join(data_folder(env), "instance.txt"), "w") as f:
        f.write(f"{port} 0123456789abcdef0123456789abcdef\n")
    launch = subprocess.Popen([os.environ["TAVI_BIN"], "tavi://invite/late"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(0.4)
        with socket.create_server(("127.0.0.1", port)) as listener:
            listener.settimeout(HANG_GUARD_SECONDS)
            connection, _ = listener.accept()
            with connection:
                connection.settimeout(HANG_GUARD_SECONDS)
                request = connection.makefile("rb").readline()
                connection.sendall(b"OK\n")
        assert launch.wait(HANG_GUARD_SECONDS) == 0, launch.stderr.read()
    finally:
        launch.kill()
        launch.wait()
    assert request == b"AUTH 0123456789abcdef0123456789abcdef tavi://invite/late\n"
    assert sorted(os.listdir(data_folder(env))) == ["instance.txt"], "the launch went on as a client"


def launches_gone_on(env):
    """What tells a launch that went on as a client of its own (its hand-over failed): its log
    lines. Without a display each logs its missing window, and exits 0 all the same."""
    log_path = os.path.join(data_folder(env), "tavi.log")
    log = open(log_path).read() if os.path.exists(log_path) else ""
    return "launches gone on as clients of their own: %d, log: %r" % (log.count("window create failed"), log[:500])


def released_together(command, env, count):
    """Starts `count` copies of `command` that all wait at one gate and are let go at once, as
    when many links are opened in the same moment; gives their exit statuses."""
    gate_read, gate_write = os.pipe()
    children = []
    try:
        for _ in range(count):
            pid = os.fork()
            if pid == 0:  # the child: wait at the gate, then become the launch
                try:
                    os.close(gate_write)
                    os.read(gate_read, 1)
                    os.execve(command[0], command, env)
                finally:
                    os._exit(127)
            children.append(pid)
        os.close(gate_read)
        time.sleep(0.2)  # every child waits at the gate
    finally:
        os.close(gate_write)  # lets them all go
    return [os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) for pid in children]


# 512 launches of a sanitizer build at once on a small machine take longer to start than the
# hand-over's deadline allows (each starts several times slower than the product): what would be
# measured is the sanitizer's start-up, not the client's, so the burst runs in the plain build.
@pytest.mark.skipif(os.environ.get("TAVI_SANITIZED_BUILD") == "1",
                    reason="a sanitizer build's start-up is not the product's timing")
def test_a_burst_of_launches_all_reach_the_running_client(env, first_client):
    launches = 512
    instance = open(os.path.join(data_folder(env), "instance.txt")).read()
    statuses = released_together([os.environ["TAVI_BIN"], "tavi://invite/burst"], env, launches)
    assert statuses == [0] * launches
    # No launch became a client of its own: none logged a start or rewrote the rendezvous.
    assert sorted(os.listdir(data_folder(env))) == ["instance.txt"], launches_gone_on(env)
    assert open(os.path.join(data_folder(env), "instance.txt")).read() == instance
    # Straight from the pipe: the lines arrive together, beyond what select() sees of a buffered reader.
    received = b""
    while received.count(b"\n") < launches:
        ready, _, _ = select.select([first_client.stdout.fileno()], [], [], HANG_GUARD_SECONDS)
        assert ready, "hang guard: %d of %d links" % (received.count(b"\n"), launches)
        received += os.read(first_client.stdout.fileno(), 65536)
    assert received.decode().splitlines() == ["ShowWindow tavi://invite/burst"] * launches


def test_a_launch_waits_for_a_running_client_held_up_past_the_read_time_out(env, first_client):
    os.kill(first_client.pid, signal.SIGSTOP)
    try:
        launch = subprocess.Popen([os.environ["TAVI_BIN"], "tavi://invite/held"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
        time.sleep(0.6)  # the launch's request waits, unanswered, past its 400 ms read time-out
    finally:
        os.kill(first_client.pid, signal.SIGCONT)
    try:
        assert launch.wait(HANG_GUARD_SECONDS) == 0, launch.stderr.read()
    finally:
        launch.kill()
        launch.wait()
    assert read_line(first_client) == "ShowWindow tavi://invite/held\n"
    assert sorted(os.listdir(data_folder(env))) == ["instance.txt"], launches_gone_on(env)
