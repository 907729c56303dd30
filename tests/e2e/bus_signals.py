"""Signals on a D-Bus session bus, recorded for the end-to-end tests: what a dock or a panel hears."""

import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


class SignalRecorder:
    """Records every signal of `interface` on the bus (any sender, any path) as
    (sender, path, member, arguments); its GLib main loop runs on a thread of its own."""

    def __init__(self, bus_address: str, interface: str):
        self._connection = Gio.DBusConnection.new_for_address_sync(
            bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None,
            None,
        )
        self._interface = interface
        self._lock = threading.Condition()
        self.signals = []
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, name="signal-recorder", daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("the signal recorder did not start")

    def _run(self):
        self._context.push_thread_default()
        self._connection.signal_subscribe(None, self._interface, None, None, None, Gio.DBusSignalFlags.NONE,
                                          self._on_signal)
        # The subscription's match rule reaches the bus before anything the test does next.
        self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetId", None, None, Gio.DBusCallFlags.NONE, 5000, None)
        self._ready.set()
        self._loop.run()

    def _on_signal(self, connection, sender, path, interface, member, parameters):
        with self._lock:
            self.signals.append((sender, path, member, parameters.unpack()))
            self._lock.notify_all()

    def mark(self):
        with self._lock:
            return len(self.signals)

    def wait_for(self, predicate, what, start=0, timeout=30.0):
        """The first signal from index `start` on that satisfies the predicate."""
        with self._lock:
            found = []

            def seen():
                found[:] = [s for s in self.signals[start:] if predicate(s)]
                return bool(found)

            if not self._lock.wait_for(seen, timeout):
                raise AssertionError(f"no signal: {what}; signals so far: {self.signals[start:]}")
            return found[0]

    def since(self, start):
        with self._lock:
            return list(self.signals[start:])

    def close(self):
        self._loop.quit()
        self._thread.join(5)
        self._connection.close_sync(None)


def progress_updates(recorder):
    """(progress, progress-visible) of each launcher Update that carries the progress, in order."""
    return [(s[3][1]["progress"], s[3][1]["progress-visible"]) for s in recorder.since(0)
            if s[2] == "Update" and "progress-visible" in s[3][1]]
