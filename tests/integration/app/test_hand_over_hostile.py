"""The hand-over listener under hostile local peers, and second launches with links the listener
could not take as they are. The running client is the single-instance harness (the client's own
service, printing each ShowWindow it posts); the second launches are the real client.

Every peer, kill and wait here is made by the test and bounded in count and time."""

import os
import resource
import select
import socket
import subprocess
import threading
import time

import pytest

HANG_GUARD_SECONDS = 60
IDLE_PEERS = 200
DRIPPING_PEERS = 20
DRIP_INTERVAL_SECONDS = 0.3
HAND_OVERS = 50
HAND_OVER_SPACING_SECONDS = 0.05
REQUEST_LINE_LIMIT = 8 * 1024
# What the listener may keep for good after the load, at most: its own bookkeeping grown to the
# largest count of peers it held, never anything for each peer it dropped (each held up to a line
# of REQUEST_LINE_LIMIT bytes, hundreds of them at once).
HEAP_GROWTH_LIMIT_BYTES = 256 * 1024
# A sanitizer build's resident set grows with what its allocator keeps aside (AddressSanitizer's
# quarantine of freed memory): there only the heap's own count and the descriptors are compared.
SANITIZED_BUILD = os.environ.get("TAVI_SANITIZED_BUILD") == "1"


@pytest.fixture
def env(tmp_path):
    # No display: a launch that fails to hand over goes on to open a window, cannot, and logs so.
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
    process = subprocess.Popen([os.environ["TAVI_SINGLE_INSTANCE_HARNESS"]], env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, bufsize=0)
    assert read_line(process) == b"ready\n"
    yield process
    process.stdin.close()
    process.kill()
    process.wait()


def listener_port(env):
    return int(open(os.path.join(data_folder(env), "instance.txt")).read().split()[0])


def second_launch(env, link):
    return subprocess.run([os.environ["TAVI_BIN"], link], env=env, capture_output=True,
                          timeout=HANG_GUARD_SECONDS)


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def heap_bytes(harness):
    """The bytes the harness's live allocations hold, as its allocator counts them."""
    harness.stdin.write(b"heap\n")
    reply = read_line(harness).split()
    assert reply[0] == b"heap" and reply[1].isdigit(), reply
    return int(reply[1])


def resident_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS")


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


class HostilePeers:
    """Idle peers that connect and send nothing, and peers that send one byte every 0.3 s and never
    a line feed. Whichever the listener drops connects again at once, so the load lasts until
    stop()."""

    def __init__(self, port):
        self.port = port
        self.idle = [self.connect() for _ in range(IDLE_PEERS)]
        self.dripping = [self.connect() for _ in range(DRIPPING_PEERS)]
        self.reconnects = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=5)

    def renew(self, group, index):
        group[index].close()
        group[index] = self.connect()
        self.reconnects += 1

    def run(self):
        next_drip = time.monotonic()
        while not self.stopping.is_set():
            # A socket turns readable when the listener closes it (it never sends anything).
            everyone = self.idle + self.dripping
            closed, _, _ = select.select(everyone, [], [], 0.05)
            for group in (self.idle, self.dripping):
                for index, peer in enumerate(group):
                    if peer in closed:
                        self.renew(group, index)
            if time.monotonic() >= next_drip:
                next_drip += DRIP_INTERVAL_SECONDS
                for index, peer in enumerate(self.dripping):
                    try:
                        peer.send(b"A")
                    except OSError:
                        self.renew(self.dripping, index)

    def stop(self):
        self.stopping.set()
        self.thread.join(HANG_GUARD_SECONDS)
        for peer in self.idle + self.dripping:
            peer.close()


def test_idle_and_dripping_peers_delay_no_hand_over_past_its_deadline(env, first_client):
    pid = first_client.pid
    before_fds, before_kib, before_heap = descriptors(pid), resident_kib(pid), heap_bytes(first_client)
    peers = HostilePeers(listener_port(env))
    try:
        # The hand-overs are spread over several of the listener's deadlines, so that they meet
        # peers just accepted, half-way and about to be dropped.
        time.sleep(0.5)
        for n in range(HAND_OVERS):
            time.sleep(HAND_OVER_SPACING_SECONDS)
            link = f"tavi://invite/n{n}"
            result = second_launch(env, link)
            assert result.returncode == 0, result.stderr
            # Accepted within the launch's own connect and reply time-outs: had it missed them,
            # it would have become a client itself and logged its missing window.
            assert read_line(first_client) == f"ShowWindow {link}\n".encode()
            assert not os.path.exists(os.path.join(data_folder(env), "tavi.log"))
        assert peers.reconnects >= 2 * (IDLE_PEERS + DRIPPING_PEERS), "the listener drops peers at their deadlines"
    finally:
        peers.stop()
    # Every connection the listener held is closed within its deadline once the peers are gone.
    deadline = time.monotonic() + 10
    while descriptors(pid) != before_fds and time.monotonic() < deadline:
        time.sleep(0.05)
    assert descriptors(pid) == before_fds
    heap_growth = heap_bytes(first_client) - before_heap
    assert heap_growth < HEAP_GROWTH_LIMIT_BYTES, f"the listener kept {heap_growth} bytes after the peers left"
    if not SANITIZED_BUILD:
        assert resident_kib(pid) - before_kib < 4096


def test_a_listener_that_cannot_accept_backs_off_instead_of_spinning(env, first_client):
    pid = first_client.pid
    # The lowest free descriptor number as the limit: every accept now fails with EMFILE.
    used = {int(name) for name in os.listdir(f"/proc/{pid}/fd")}
    lowest_free = next(n for n in range(len(used) + 1) if n not in used)
    soft, hard = resource.prlimit(pid, resource.RLIMIT_NOFILE)
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (lowest_free, hard))
    waiting = socket.create_connection(("127.0.0.1", listener_port(env)), timeout=5)
    try:
        time.sleep(0.2)  # the listener is now failing to accept the waiting peer
        start_ticks, start = cpu_ticks(pid), time.monotonic()
        time.sleep(1.5)
        busy = (cpu_ticks(pid) - start_ticks) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start)
        assert busy < 0.2, f"the listener used {busy:.0%} of a core while it could not accept"
    finally:
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (soft, hard))
        waiting.close()
    # Once descriptors are free again, hand-overs are served: the longest pause is a second.
    time.sleep(1.2)
    result = second_launch(env, "tavi://invite/after")
    assert result.returncode == 0, result.stderr
    assert read_line(first_client) == b"ShowWindow tavi://invite/after\n"


@pytest.mark.parametrize("link, shown, logged", [
    # Too long for the listener's line: handed over without it, so the window still comes up.
    (b"tavi://invite/" + b"x" * REQUEST_LINE_LIMIT, b"ShowWindow (none)\n",
     f"hand-over without its link: longer than {REQUEST_LINE_LIMIT} bytes\n"),
    # Not UTF-8: made valid as the page would see it, each bad byte a U+FFFD.
    (b"tavi://invite/a\xffb", "ShowWindow tavi://invite/a\ufffdb\n".encode(), None),
])
def test_a_link_the_listener_could_not_take_is_made_sendable_not_a_second_client(env, first_client, link, shown,
                                                                                logged):
    instance = open(os.path.join(data_folder(env), "instance.txt")).read()
    result = subprocess.run([os.environ["TAVI_BIN"].encode(), link], env=env, capture_output=True,
                            timeout=HANG_GUARD_SECONDS)
    assert result.returncode == 0, result.stderr
    assert read_line(first_client) == shown
    assert open(os.path.join(data_folder(env), "instance.txt")).read() == instance
    log_path = os.path.join(data_folder(env), "tavi.log")
    assert (open(log_path).read() if os.path.exists(log_path) else None) == logged
