"""The test servers' helper: a display number written in two parts is read whole without killing
its writer, a display and a bus are handed out only once they answer, one that will not start
says why, and a display's report tells a dead server from a live one."""

import os
import socket
import subprocess
import sys
import time

import pytest

from servers import (SOCKET_FOLDER, SessionBus, ServerDidNotAnswer, XServer, _read_line, bus_answers, live_group_members,
                     x_server_answers)


def test_a_line_written_in_two_parts_is_read_whole_and_its_writer_lives_on():
    # Xvfb writes its display number and the newline with two write(2) calls, and ends when the
    # second meets a closed pipe.
    read_end, write_end = os.pipe()
    writer = subprocess.Popen([sys.executable, "-c", f"import os, time; os.write({write_end}, b'10'); time.sleep(0.5); "
                               f"os.write({write_end}, b'\\n')"], pass_fds=[write_end])
    os.close(write_end)
    try:
        assert _read_line(read_end, time.monotonic() + 30) == "10\n"
    finally:
        os.close(read_end)
    assert writer.wait(30) == 0


def test_a_display_answers_an_x_client_and_its_report_shows_when_its_server_is_gone():
    server = XServer(screen="640x480x24")
    try:
        env = dict(os.environ, DISPLAY=server.display)

        def xprop(*args):
            done = subprocess.run(["xprop", "-root", *args], env=env, capture_output=True, text=True, timeout=60)
            assert done.returncode == 0, done.stderr + server.describe()
            return done.stdout

        # A server that resets when its last client leaves clears the root window's properties, and
        # refuses whoever connects during the reset. One client after another, each the only one:
        # what the first left is still there for the second.
        xprop("-f", "TAVI_MARK", "8s", "-set", "TAVI_MARK", "kept")
        assert xprop("TAVI_MARK") == 'TAVI_MARK(STRING) = "kept"\n'
        assert f"listened on by pid {server.process.pid} " in server.describe()
        server.process.kill()
        server.process.wait()
        # Another test's server takes a freed number at once; bound here (not listened on), the
        # number stays free while the dead server's report is read.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as holder:
            try:
                holder.bind(f"\0{SOCKET_FOLDER}/X{server.number}")
            except OSError:
                pytest.skip(f"another server took display {server.number} the moment it was freed")
            report = server.describe()
            assert not x_server_answers(server.number)
        assert "exited with status -9, does not answer" in report and "listened on by nobody" in report, report
    finally:
        server.close()


def test_a_display_that_cannot_start_says_what_the_server_printed():
    with pytest.raises(ServerDidNotAnswer) as failure:
        XServer(screen="not-a-size", attempts=1)
    message = str(failure.value)
    assert message.startswith("Xvfb did not answer:") and "exited with status 1" in message, message
    assert "Invalid screen configuration not-a-size" in message, message


def test_a_session_bus_answers_and_ends_with_the_services_it_started():
    bus = SessionBus()
    runtime_folder = bus.runtime_folder
    try:
        assert bus_answers(bus.address)
        # An activatable service the bus starts in its own process group, with its own runtime folder.
        started = subprocess.run(["dbus-send", f"--bus={bus.address}", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus.StartServiceByName",
                                  "string:org.a11y.Bus", "uint32:0"], capture_output=True, text=True, timeout=60)
        assert started.returncode == 0, started.stderr
    finally:
        bus.close()
    assert not bus_answers(bus.address)
    assert not os.path.exists(runtime_folder)
    # Ended, if not yet reaped by init: a zombie holds nothing.
    assert live_group_members(bus.process.pid) == [], "services of the bus outlived it"
