"""A Wayland session for the end-to-end tests: weston 10's headless backend with XWayland, in a
runtime folder of its own, and the fixtures that run the client in it as a Wayland session's
launcher would (WAYLAND_DISPLAY, XDG_RUNTIME_DIR, XDG_SESSION_TYPE=wayland, and the DISPLAY that
weston's XWayland listens on). The client's window stays on GDK's X11 backend, so it shows through
XWayland and xdotool reaches it there.

Two things differ from the Xvfb layer and are weston's, not the client's: weston's window manager
for XWayland closes a window by sending it WM_DELETE_WINDOW from its own title bar and takes no
_NET_CLOSE_WINDOW request from other clients, so a test closes the window as that title bar does;
and XWayland 22 aborts on a pointer event made through XTEST when the headless seat has no
pointer (weston logs "xserver exited, code 6"), so the tests here type keys but never click.

A test module takes the fixtures by importing them; they then stand in for the Xvfb ones of
conftest.py for every test of that module, the tests it imports from other modules too.
"""

import ctypes
import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

from conftest import TAVI, Client, WAIT
from x11 import _CLIENT_MESSAGE, X, _XEvent, _xlib

WESTON_SOCKET = "wayland-tavi"  # in the session's own runtime folder, so no other session has it


class Weston:
    """weston --backend=headless-backend.so --xwayland; close() ends it and its XWayland."""

    def __init__(self):
        self.runtime_folder = tempfile.mkdtemp(prefix="tavi-weston-")  # 0700, as a runtime folder must be
        self.log = pathlib.Path(self.runtime_folder) / "weston.log"
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--xwayland", f"--socket={WESTON_SOCKET}",
             "--width=1280", "--height=800", "--idle-time=0", f"--log={self.log}"],
            env={"PATH": os.environ["PATH"], "HOME": self.runtime_folder, "XDG_RUNTIME_DIR": self.runtime_folder},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        try:
            self.display = self._wait_for_x_display()
            X(self.display).run("xprop", "-root", "-len", "0")  # XWayland starts with its first client
        except BaseException:
            self.close()
            raise

    def _wait_for_x_display(self):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            text = self.log.read_text(errors="replace") if self.log.exists() else ""
            found = re.search(r"xserver listening on display (:\d+)", text)
            if found and (pathlib.Path(self.runtime_folder) / WESTON_SOCKET).exists():
                return found.group(1)
            time.sleep(0.05)
        raise RuntimeError(f"weston (status {self.process.poll()}) gave no X display; its log: {self.describe()}")

    def describe(self):
        return self.log.read_text(errors="replace")[-3000:] if self.log.exists() else "(none)"

    def session_env(self):
        return {"WAYLAND_DISPLAY": WESTON_SOCKET, "XDG_RUNTIME_DIR": self.runtime_folder,
                "XDG_SESSION_TYPE": "wayland", "DISPLAY": self.display}

    def close(self):
        """Ends weston and XWayland (its process group), at last by SIGKILL."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.process.wait(10)
                break
            except subprocess.TimeoutExpired:
                continue
        self.process.wait()
        shutil.rmtree(self.runtime_folder, ignore_errors=True)


class XWaylandX(X):
    def close(self, window: int):
        """WM_DELETE_WINDOW sent to the window, as weston's title bar sends it."""
        connection = _xlib.XOpenDisplay(self.display.encode())
        if not connection:
            raise RuntimeError(f"cannot open display {self.display}")
        try:
            event = _XEvent()
            event.client.type = _CLIENT_MESSAGE
            event.client.send_event = 1
            event.client.window = window
            event.client.message_type = _xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
            event.client.format = 32
            event.client.data[0] = _xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
            event.client.data[1] = 0  # CurrentTime
            _xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
            _xlib.XFlush(connection)
        finally:
            _xlib.XCloseDisplay(connection)


@pytest.fixture(scope="module")
def weston():
    session = Weston()
    yield session
    session.close()


@pytest.fixture(scope="module")
def display(weston):
    """The X display of weston's XWayland, in place of the Xvfb one."""
    return weston.display


@pytest.fixture
def x(display):
    return XWaylandX(display)


@pytest.fixture
def client(tmp_path, weston, session_bus):
    """The client started as in a Wayland session."""
    assert TAVI, "TAVI_BIN names the client under test"
    launcher = Client(tmp_path, weston.display, session_bus, TAVI)
    launcher.env.update(weston.session_env())
    yield launcher
    launcher.stop_all()
