"""What the end-to-end tests ask of the X server, the way a window manager's pager or a user would.

xdotool finds, moves, resizes and types; the window-manager requests that xdotool lacks here
(close through the window manager, maximise) are sent as EWMH client messages through libX11 with
ctypes. xprop reads window properties. Every wait has a hang guard.
"""

import ctypes
import ctypes.util
import subprocess
import time

_xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                             ctypes.POINTER(ctypes.c_uint)]
_xlib.XFree.argtypes = [ctypes.c_void_p]

_CLIENT_MESSAGE = 33
_SUBSTRUCTURE_NOTIFY_AND_REDIRECT = (1 << 19) | (1 << 20)


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _send_to_window_manager(display: str, window: int, message: str, data: list[int]):
    connection = _xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = _XEvent()
        event.client.type = _CLIENT_MESSAGE
        event.client.send_event = 1
        event.client.window = window
        event.client.message_type = _xlib.XInternAtom(connection, message.encode(), 0)
        event.client.format = 32
        for index, value in enumerate(data):
            event.client.data[index] = value
        root = _xlib.XDefaultRootWindow(connection)
        _xlib.XSendEvent(connection, root, 0, _SUBSTRUCTURE_NOTIFY_AND_REDIRECT, ctypes.byref(event))
        _xlib.XFlush(connection)
    finally:
        _xlib.XCloseDisplay(connection)


def _atom(display: str, name: str) -> int:
    connection = _xlib.XOpenDisplay(display.encode())
    try:
        return _xlib.XInternAtom(connection, name.encode(), 0)
    finally:
        _xlib.XCloseDisplay(connection)


def _top_level_ancestor(display: str, window: int) -> int:
    """The child of the root that holds the window: the window manager's frame around it."""
    connection = _xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open display {display}")
    try:
        while True:
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.c_void_p(), ctypes.c_uint()
            if not _xlib.XQueryTree(connection, window, ctypes.byref(root), ctypes.byref(parent),
                                    ctypes.byref(children), ctypes.byref(count)):
                raise RuntimeError(f"no window {window}")
            if children:
                _xlib.XFree(children)
            if parent.value == root.value:
                return window
            window = parent.value
    finally:
        _xlib.XCloseDisplay(connection)


class X:
    def __init__(self, display: str):
        self.display = display

    def run(self, *args: str, check=True) -> str:
        done = subprocess.run(list(args), env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"},
                              capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise RuntimeError(f"{args} failed: {done.stderr}")
        return done.stdout

    def search(self, pid: int, *criteria: str) -> list[int]:
        """The visible windows of the process that match every criterion (xdotool's --all).

        xdotool walks every window of the display, and one destroyed under it (Wine and the window
        manager make and drop windows around a maximise or a close) ends the walk with an X error
        and no output: that is no answer, not "no window", so the search is made again.
        """
        command = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), *criteria]
        for _ in range(50):
            done = subprocess.run(command, env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"},
                                  capture_output=True, text=True, timeout=30)
            if done.returncode in (0, 1) and not done.stderr.strip():
                return [int(line) for line in done.stdout.split()]
            time.sleep(0.02)
        raise RuntimeError(f"{command} never finished its search: {done.stderr}")

    def visible_windows(self, pid: int) -> list[int]:
        # Without --all xdotool would match every "Tavi" window of every client.
        return self.search(pid, "--name", "^Tavi$")

    def wait_for_window(self, pid: int, timeout=30.0) -> int:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.visible_windows(pid)
            if windows:
                return windows[0]
            time.sleep(0.1)
        raise AssertionError(f"no visible window of process {pid}")

    def windows_of(self, pid: int) -> list[int]:
        return self.search(pid)

    def windows_named(self, pid: int, name: str) -> list[int]:
        return self.search(pid, "--name", f"^{name}$")

    def wait_for_window_named(self, pid: int, name: str, timeout=30.0) -> int:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.windows_named(pid, name)
            if windows:
                return windows[0]
            time.sleep(0.1)
        raise AssertionError(f"no visible window {name!r} of process {pid}")

    def window_title(self, window: int) -> str:
        out = self.run("xprop", "-id", str(window), "_NET_WM_NAME")
        return out.partition(" = ")[2].strip().strip('"')

    def wait_until_hidden(self, pid: int, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.visible_windows(pid):
                return
            time.sleep(0.1)
        raise AssertionError(f"the window of process {pid} stays visible")

    def geometry(self, window: int) -> dict[str, int]:
        out = self.run("xdotool", "getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split())
        return {key: int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}

    def active_window(self) -> int | None:
        out = self.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out else None

    def net_wm_state(self, window: int) -> str:
        return self.run("xprop", "-id", str(window), "_NET_WM_STATE")

    def close(self, window: int):
        """Asks the window manager to close the window, as its close button does."""
        _send_to_window_manager(self.display, window, "_NET_CLOSE_WINDOW", [0, 2])

    def maximize(self, window: int, add=True):
        """A _NET_WM_STATE request, as a pager or a keyboard shortcut sends it."""
        _send_to_window_manager(self.display, window, "_NET_WM_STATE", [
            1 if add else 0, _atom(self.display, "_NET_WM_STATE_MAXIMIZED_VERT"),
            _atom(self.display, "_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0])

    def is_maximized(self, window: int) -> bool:
        state = self.net_wm_state(window)
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def wait_maximized(self, window: int, wanted=True, timeout=15.0):
        deadline = time.monotonic() + timeout
        while self.is_maximized(window) != wanted:
            if time.monotonic() > deadline:
                raise AssertionError(f"window {window} maximised is not {wanted}: {self.net_wm_state(window)}")
            time.sleep(0.05)

    def frame_geometry(self, window: int) -> dict[str, int]:
        """Where the window manager's frame around the window lies (its outer corner and size)."""
        return self.geometry(_top_level_ancestor(self.display, window))

    def double_click_title_bar(self, window: int):
        """Toggles maximised as a person does with the pointer: a double click on the title bar."""
        frame = self.frame_geometry(window)
        extents = self.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS").partition("=")[2]
        top = int(extents.split(",")[2])  # left, right, top, bottom
        title_y = frame["Y"] + max(1, top // 2)
        self.run("xdotool", "mousemove", str(frame["X"] + frame["WIDTH"] // 3), str(title_y),
                 "click", "--repeat", "2", "--delay", "60", "1")
        self.run("xdotool", "mousemove", "1900", "1070")

    def screenshot(self, path):
        self.run("import", "-window", "root", str(path))

    def pixels(self, window: int):
        """The window's pixels as the X server holds them: (width, height, RGB rows top to bottom)."""
        env = {"DISPLAY": self.display, "PATH": "/usr/bin:/bin"}
        ppm = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=env, capture_output=True,
                             timeout=30, check=True).stdout
        magic, width, height, depth, rgb = ppm.split(maxsplit=4)
        assert (magic, depth) == (b"P6", b"255"), ppm[:20]
        return int(width), int(height), rgb

    def shows_colour(self, window: int, colour: str) -> bool:
        """Whether any pixel of the window has this colour (a page has painted a known element)."""
        env = {"DISPLAY": self.display, "PATH": "/usr/bin:/bin"}
        image = subprocess.run(["import", "-window", str(window), "miff:-"], env=env, capture_output=True,
                               timeout=30).stdout
        if not image:
            return False
        share = subprocess.run(["convert", "miff:-", "-fill", "black", "+opaque", colour, "-fill", "white",
                                "-opaque", colour, "-format", "%[fx:mean]", "info:"],
                               input=image, env=env, capture_output=True, timeout=30).stdout
        return float(share or b"0") > 0

    def wait_for_colour(self, window: int, colour: str, timeout=30.0):
        deadline = time.monotonic() + timeout
        while not self.shows_colour(window, colour):
            if time.monotonic() > deadline:
                raise AssertionError(f"window {window} never showed {colour}")
            time.sleep(0.2)
