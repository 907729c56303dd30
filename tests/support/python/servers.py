"""The desktop servers the process tests start for themselves: a private Xvfb display and a private
D-Bus session bus. Each is used only once it answers, and when one does not, the error says which
one, what it printed, how it ended and, for a display, what holds its number.

An X server resets when its last client leaves, and a client that connects during the reset is
refused. A test display often has one client at a time (a harness, xdotool, the client's own
helper programs such as xprop run by xdg-mime), so the display is started with -noreset: what
connects next never meets a reset that a busy machine has made slow."""

import glob
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

ANSWER_SECONDS = 60.0  # a loaded two-core machine can take tens of seconds to start a server
SOCKET_FOLDER = "/tmp/.X11-unix"


class ServerDidNotAnswer(RuntimeError):
    pass


def _read_line(fd, deadline):
    """One line from fd, read to its newline: the writer may write the text and the newline
    separately, and closing the pipe between the two writes kills the writer (EPIPE). Returns
    what was read when the writer closed its end or the deadline passed."""
    text = b""
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        text += chunk
    return text.decode(errors="replace")


def _output_of(log):
    log.flush()
    log.seek(0)
    text = log.read().decode(errors="replace").strip()
    if len(text) > 2000:
        text = text[:1000] + "\n[...]\n" + text[-1000:]
    return text or "(nothing)"


def _status_of(process):
    code = process.poll()
    if code is None:
        return f"pid {process.pid}, still running"
    return f"pid {process.pid}, exited with status {code}"


def _process_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip() or "(no command line)"
    except OSError:
        return "(no such process)"


def _listeners_of(path):
    """The processes listening on the local socket `path` (or its abstract twin), by pid."""
    inodes = set()
    with open("/proc/net/unix") as table:
        next(table)
        for row in table:
            fields = row.split()
            # Num RefCount Protocol Flags Type St Inode Path; flag 0x10000 marks a listening socket.
            if len(fields) >= 8 and int(fields[3], 16) & 0x10000 and fields[7] in (path, "@" + path):
                inodes.add(f"socket:[{fields[6]}]")
    holders = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if any(os.readlink(f"/proc/{pid}/fd/{fd}") in inodes for fd in os.listdir(f"/proc/{pid}/fd")):
                holders.add(int(pid))
        except OSError:
            continue
    return sorted(holders)


def display_holder(number):
    """Who holds display `number`: whether its socket file is there, and the processes listening
    on it (Xvfb -displayfd takes no lock file)."""
    socket_path = f"{SOCKET_FOLDER}/X{number}"
    present = "present" if os.path.exists(socket_path) else "missing"
    holders = ", ".join(f"pid {pid} ({_process_line(pid)})" for pid in _listeners_of(socket_path)) or "nobody"
    return f"socket {socket_path} {present}, listened on by {holders}"


def x_server_answers(number, timeout=5.0):
    """Whether the X server of display `number` accepts a connection: the connection set-up over
    its local socket (abstract first, as Xlib tries it, then the file) answered with success."""
    setup = struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0)
    for address in ("\0" + f"{SOCKET_FOLDER}/X{number}", f"{SOCKET_FOLDER}/X{number}"):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(timeout)
            try:
                connection.connect(address)
                connection.sendall(setup)
                reply = connection.recv(1)
            except OSError:
                continue
            if reply == b"\x01":
                return True
    return False


class XServer:
    """A private Xvfb display, e.g. ":3"; close() ends it."""

    def __init__(self, screen="1280x800x24", attempts=5):
        failures = []
        for _attempt in range(attempts):
            log = tempfile.TemporaryFile()
            read_end, write_end = os.pipe()
            process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
                                        "-noreset"],
                                       pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            os.close(write_end)
            deadline = time.monotonic() + ANSWER_SECONDS
            try:
                number = _read_line(read_end, deadline).strip()
            finally:
                os.close(read_end)
            if number and self._wait_for_answer(process, number, deadline):
                self.process, self.number, self.display, self._log = process, number, ":" + number, log
                return
            if not number:
                try:
                    process.wait(5)  # it closed the pipe unnamed: ending, so its status is in the report
                except subprocess.TimeoutExpired:
                    pass
            # Two servers that start at the same moment can both try one free number, and the
            # loser ends; another attempt takes the next number.
            failures.append(self._failure(process, number, log))
            self._end(process)
            log.close()
        raise ServerDidNotAnswer("Xvfb did not answer:\n" + "\n".join(failures))

    @staticmethod
    def _wait_for_answer(process, number, deadline):
        while time.monotonic() < deadline and process.poll() is None:
            if x_server_answers(number):
                return True
            time.sleep(0.05)
        return False

    @staticmethod
    def _failure(process, number, log):
        named = f"display :{number}, {display_holder(number)}" if number else "named no display"
        return f"  Xvfb ({_status_of(process)}) {named}; its output: {_output_of(log)}"

    @staticmethod
    def _end(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(ANSWER_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def describe(self):
        """The server's state, for a failure report: whether it runs and answers, who holds its
        number, what it printed."""
        answers = "answers" if x_server_answers(self.number) else "does not answer"
        return (f"Xvfb {self.display} ({_status_of(self.process)}, {answers}), {display_holder(self.number)}; "
                f"its output: {_output_of(self._log)}")

    def close(self):
        self._end(self.process)
        self._log.close()


def bus_answers(address, timeout=5.0):
    """Whether the bus at `address` answers a call to the bus itself."""
    try:
        done = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", f"--reply-timeout={int(timeout * 1000)}",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout + 5)
    except subprocess.TimeoutExpired:
        return False
    return done.returncode == 0


class SessionBus:
    """A private D-Bus session bus in a process group of its own, so services it starts end with
    it; close() ends them. The services it starts get a runtime folder of their own: without one
    the accessibility bus that a web view asks for listens on one fixed path in the user's cache
    folder, which every bus started at the same time would share."""

    def __init__(self):
        self._log = tempfile.TemporaryFile()
        self.runtime_folder = tempfile.mkdtemp(prefix="tavi-bus-")  # made 0700, as the runtime folder must be
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                                        pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=self._log, start_new_session=True,
                                        env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime_folder))
        os.close(write_end)
        deadline = time.monotonic() + ANSWER_SECONDS
        try:
            self.address = _read_line(read_end, deadline).strip()
        finally:
            os.close(read_end)
        while self.address and self.process.poll() is None and time.monotonic() < deadline:
            if bus_answers(self.address):
                return
            time.sleep(0.05)
        failure = f"dbus-daemon did not answer (address {self.address or 'never printed'}): {self.describe()}"
        self.close()
        raise ServerDidNotAnswer(failure)

    def describe(self):
        return f"dbus-daemon ({_status_of(self.process)}); its output: {_output_of(self._log)}"

    def close(self):
        """Ends the bus and every service it started (their process group), at last by SIGKILL."""
        group = self.process.pid
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(group, sig)
            except ProcessLookupError:
                break
            if _group_ended(self.process, time.monotonic() + 10):
                break
        self.process.wait()
        self._log.close()
        shutil.rmtree(self.runtime_folder, ignore_errors=True)


def _group_ended(leader, deadline):
    """Whether every process of the group `leader` heads has ended; the leader, our child, is
    reaped on the way. A member that has ended but is not yet reaped (a zombie, left to init once
    its parent is gone, which reaps when it gets round to it) counts as ended."""
    while time.monotonic() < deadline:
        leader.poll()
        if not live_group_members(leader.pid):
            return True
        time.sleep(0.05)
    return False


def live_group_members(group):
    """The processes of the process group `group` that have not ended (zombies left out), by pid."""
    members = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                state, _parent, process_group = f.read().rsplit(")", 1)[1].split()[:3]
        except (OSError, ValueError):
            continue
        if int(process_group) == group and state != "Z":
            members.append(int(name))
    return members


WINE_STEP_SECONDS = 180.0  # one Wine program to its end; alone the slowest takes seconds
# Left in a prefix by tests/support/wine_prefix.py: the prefix is a copy of one that was booted
# and whose wineserver has ended.
BOOTED_TEMPLATE_MARK = ".tavi-template-ready"


class WineDidNotAnswer(AssertionError):
    pass


def wine_processes(prefix):
    """The processes running in the Wine prefix `prefix` (by their WINEPREFIX), for a failure report."""
    found = []
    wanted = b"WINEPREFIX=" + os.fsencode(os.path.abspath(prefix))
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        found.append(f"{name} {_process_line(int(name))}")
    return "; ".join(found) or "none"


def run_wine_program(args, env=None, cwd=None, timeout=WINE_STEP_SECONDS):
    """Runs a Wine program (wine, winepath, wineboot, ...) to its end; its status and output as
    text, its line ends LF.

    The output goes to files, not pipes: the background processes a Wine program may start (the
    services, the desktop) inherit its output and live as long as the prefix's wineserver, which
    another Wine program of the test can keep running; reading a pipe to its end would wait for
    them. Raises WineDidNotAnswer naming the program, the prefix and what runs in it once the
    program has not ended within `timeout` seconds."""
    env = env if env is not None else dict(os.environ)
    args = [str(arg) for arg in args]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            done = subprocess.run(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            prefix = env.get("WINEPREFIX", os.path.expanduser("~/.wine"))
            raise WineDidNotAnswer(f"{' '.join(args)} did not end within {timeout:.0f} s in the Wine prefix {prefix}; "
                                   f"its output: {_output_of(out)} / {_output_of(err)}; "
                                   f"running in the prefix: {wine_processes(prefix)}") from None
        return subprocess.CompletedProcess(args, done.returncode, _text_of(out), _text_of(err))


def _text_of(output):
    """A program's output file as text, each CR LF or lone CR made a LF (as text mode reads a pipe)."""
    output.seek(0)
    return output.read().decode("utf-8", "replace").replace("\r\n", "\n").replace("\r", "\n")


def make_wine_prefix(env=None, timeout=WINE_STEP_SECONDS):
    """Makes (or updates) the Wine prefix of `env` and waits until Wine has settled: wineboot has
    ended well and the wineserver it started has ended too, so the next Wine program starts one
    with its own environment (its display among it). A copy of a booted prefix in which no Wine
    program has run yet is ready as it is. Raises ServerDidNotAnswer with wineboot's status and
    output, or WineDidNotAnswer naming the step that did not end."""
    env = env if env is not None else dict(os.environ)
    prefix = env.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    if os.path.exists(os.path.join(prefix, BOOTED_TEMPLATE_MARK)) and not wine_server_runs(env):
        return
    booted = run_wine_program(["wineboot", "-i"], env, timeout=timeout)
    if booted.returncode != 0:
        raise ServerDidNotAnswer(f"wineboot -i for {prefix} ended with status {booted.returncode}; "
                                 f"its output: {(booted.stdout + booted.stderr)[-2000:] or '(nothing)'}")
    settled = run_wine_program(["wineserver", "-w"], env, timeout=timeout)
    if settled.returncode != 0:
        raise ServerDidNotAnswer(f"wineserver -w for {prefix} ended with status {settled.returncode}: "
                                 f"{settled.stderr[-2000:]}")


def wine_server_runs(env):
    """Whether a wineserver serves the prefix of `env`: the socket in the server folder named by
    the prefix folder's device and inode answers (Wine keeps that folder under /tmp)."""
    prefix = env.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    status = os.stat(prefix)
    name = f"server-{status.st_dev:x}-{status.st_ino:x}"
    for folder in glob.glob(f"/tmp/.wine-{os.getuid()}/{name}") + glob.glob(f"/tmp/wine-*/{name}"):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(os.path.join(folder, "socket"))
                return True
            except OSError:
                pass
    return False
