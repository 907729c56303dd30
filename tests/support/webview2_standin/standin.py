"""The test side of the stand-in WebView2Loader.dll (standin.cpp beside this file).

A Wine test that starts a program importing the loader puts the stand-in beside the program
(`place_beside`), lets the program's environment carry `StandIn.environment()`, and then plays the
page through the control connection while it reads what the program called:

    from standin import StandIn, place_beside

    place_beside(app_folder)                      # the DLL named by TAVI_WEBVIEW2_STANDIN
    with StandIn(tmp_path) as standin:
        process = subprocess.Popen(["wine", exe], env={**os.environ, **standin.environment()})
        standin.accept()                          # the program created its environment
        standin.wait_for_call("navigate")
        standin.command("message - connect:https://chat.example")
        assert standin.calls("put_setting") ...

The log: one JSON object per line. {"call": NAME, ...} is a call the program made into the
stand-in (with its arguments); {"event": NAME, ...} is something the stand-in did to the program
or the end of a command ({"event": "done", "command": VERB} or {"event": "refused", ...}). The
full list of names and fields is at the top of standin.cpp.

Commands (`command(...)`, one line each; in <text> "\\n" is a line feed, "\\\\" a backslash):
    message <source|-> <text>        the top-level document posts the string <text> ("-": from the
                                     current document's address)
    message_json <source|-> <json>   the document posts a value that is not a string
    new_window <uri>                 the page asks for a new window
    permission <kind> <uri>          the page asks for a permission (kind: PERMISSION_KIND number)
    navigate <uri>                   the page navigates itself to a new document (by script: not
                                     user initiated)
    redirect <from> <to>             from now on the server at <from> redirects to <to>: a navigation
                                     there (the program's Navigate or the page's) raises
                                     NavigationStarting again with IsRedirected and the same id,
                                     hop by hop, and the document is the last hop's
    unreachable <address> <status>   from now on a navigation that reaches <address> fails: the
                                     runtime's error page loads, then NavigationCompleted with
                                     IsSuccess FALSE and the WEB_ERROR_STATUS <status> (0: reachable)
    process_failed <kind>            a process fails (kind 0 also closes the view and environment)
    ping                             answered once every earlier command has run

Failing creation: `environment(fail="environment")`, "environment_call" or "controller",
optionally with "@<n>" (from the n-th creation on, e.g. a rebuild) and "=<HRESULT in hex>". `environment(html_uri="about:blank")`: what NavigationStarting
reports for a NavigateToString document (default: a data: address), as runtimes differ.
`environment(redirects={"http://a/": "https://b/"})`: redirects in place from the start, as the
redirect command (for the program's first navigation, which may come before any command).
`environment(unreachable={"http://a/": 12})`: the same for servers that cannot be reached.
"""

import json
import os
import pathlib
import shutil
import socket
import threading
import time

HANG_GUARD_SECONDS = 120
LOADER_NAME = "WebView2Loader.dll"

PERMISSION_KIND = {"unknown": 0, "microphone": 1, "camera": 2, "geolocation": 3, "notifications": 4,
                   "other_sensors": 5, "clipboard_read": 6, "multiple_automatic_downloads": 7,
                   "file_read_write": 8, "autoplay": 9, "local_fonts": 10, "midi_system_exclusive": 11,
                   "window_management": 12}
PERMISSION_STATE = {"default": 0, "allow": 1, "deny": 2}
PROCESS_FAILED_KIND = {"browser_process_exited": 0, "render_process_exited": 1, "render_process_unresponsive": 2,
                       "frame_render_process_exited": 3, "utility_process_exited": 4, "gpu_process_exited": 6}


def standin_path():
    """The built stand-in DLL, as CTest hands it to the tests."""
    return pathlib.Path(os.environ["TAVI_WEBVIEW2_STANDIN"])


def place_beside(folder):
    """Copies the stand-in into `folder` as WebView2Loader.dll; returns the copy's path."""
    target = pathlib.Path(folder) / LOADER_NAME
    shutil.copy2(standin_path(), target)
    return target


def windows_path(path):
    """A Unix path as Wine's Z: drive names it."""
    return "Z:" + str(path).replace("/", "\\")


class StandIn:
    """A listener the stand-in connects to, and the log it writes. One program at a time."""

    def __init__(self, folder):
        self.log_path = pathlib.Path(folder) / "webview2-standin.log"
        self.log_path.unlink(missing_ok=True)
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._connection = None
        self._received = []
        self._condition = threading.Condition()
        self._closed = False

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        if self._connection is not None:
            self._connection.close()
        self._listener.close()

    def environment(self, fail=None, html_uri=None, redirects=None, unreachable=None):
        """The variables the program's environment needs; `fail` names a step to fail."""
        variables = {"WEBVIEW2_STANDIN_LOG": windows_path(self.log_path),
                     "WEBVIEW2_STANDIN_CONTROL": "127.0.0.1:%d" % self._listener.getsockname()[1]}
        if fail is not None:
            variables["WEBVIEW2_STANDIN_FAIL"] = fail
        if html_uri is not None:
            variables["WEBVIEW2_STANDIN_HTML_URI"] = html_uri
        if redirects:
            assert all(" " not in address for pair in redirects.items() for address in pair)
            variables["WEBVIEW2_STANDIN_REDIRECTS"] = " ".join(" ".join(pair) for pair in redirects.items())
        if unreachable:
            assert all(" " not in address for address in unreachable)
            variables["WEBVIEW2_STANDIN_UNREACHABLE"] = " ".join(f"{address}={status}"
                                                                 for address, status in unreachable.items())
        return variables

    def accept(self, timeout=HANG_GUARD_SECONDS, ended=lambda: None):
        """Waits for the stand-in's connection (made when the program creates its environment).
        `ended` says why the program can no longer connect (it ended), or None while it can."""
        deadline = time.monotonic() + timeout
        self._listener.settimeout(0.5)
        while self._connection is None:
            try:
                self._connection, _ = self._listener.accept()
            except socket.timeout:
                if (why := ended()) is not None:
                    raise AssertionError(f"the program {why} before it loaded the stand-in loader and created "
                                         f"its environment") from None
                if time.monotonic() > deadline:
                    raise AssertionError(f"hang guard: the program did not load the stand-in loader and create "
                                         f"its environment within {timeout:.0f} s (no connection from it)") from None
        self._connection.settimeout(None)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        try:
            while chunk := self._connection.recv(65536):
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    with self._condition:
                        self._received.append(json.loads(line))
                        self._condition.notify_all()
        except OSError:
            pass
        with self._condition:
            self._closed = True
            self._condition.notify_all()

    def received(self):
        """Every line received on the connection so far."""
        with self._condition:
            return list(self._received)

    def wait_for(self, predicate, after=0, timeout=HANG_GUARD_SECONDS):
        """The first received line from index `after` on that matches; fails when none comes."""
        deadline = time.monotonic() + timeout
        with self._condition:
            while True:
                for line in self._received[after:]:
                    if predicate(line):
                        return line
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    ended = "the stand-in's connection closed" if self._closed else f"{timeout:.0f} s passed"
                    raise AssertionError(f"hang guard: no matching line from the stand-in before {ended}; "
                                         f"got {self._received!r}")
                self._condition.wait(left)

    def wait_for_call(self, name, after=0, timeout=HANG_GUARD_SECONDS):
        return self.wait_for(lambda line: line.get("call") == name, after, timeout)

    def wait_for_event(self, name, after=0, timeout=HANG_GUARD_SECONDS):
        return self.wait_for(lambda line: line.get("event") == name, after, timeout)

    def command(self, text):
        """Sends one command; returns the lines it caused, its "done" (or "refused") line last."""
        verb = text.split(" ", 1)[0]
        start = len(self.received())
        self._connection.sendall(text.encode("utf-8") + b"\n")
        end = self.wait_for(lambda line: line.get("event") in ("done", "refused") and line.get("command") == verb,
                            after=start)
        lines = self.received()[start:]
        return lines[:lines.index(end) + 1]

    def log(self):
        """Every line of the log file, across all the programs that wrote to it."""
        if not self.log_path.exists():
            return []
        return [json.loads(line) for line in self.log_path.read_text(encoding="utf-8").splitlines() if line]

    def calls(self, name=None):
        """The calls in the log file, or those named `name`."""
        return [line for line in self.log() if "call" in line and (name is None or line["call"] == name)]
