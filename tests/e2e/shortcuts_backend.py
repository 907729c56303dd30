"""A GlobalShortcuts portal backend for the end-to-end tests: it plays the compositor.

The real frontend, /usr/libexec/xdg-desktop-portal, finds it through XDG_DESKTOP_PORTAL_DIR: a
folder holding one .portal file that names this backend's bus name, its one interface
(org.freedesktop.impl.portal.GlobalShortcuts) and a desktop of its own in UseIn, which the
frontend's XDG_CURRENT_DESKTOP names. The backend records every call the frontend passes on, answers
BindShortcuts with "granted" or, when told to, "refused" (1, as a user cancelling the dialog), and
emits Activated and Deactivated for the last bound session as a compositor does on a key press and
release. Its GLib main loop runs on a thread of its own; the test's methods may be called from any
thread.
"""

import os
import pathlib
import subprocess
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BACKEND_NAME = "org.freedesktop.impl.portal.desktop.tavitest"
DESKTOP = "tavitest"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
FRONTEND = "/usr/libexec/xdg-desktop-portal"

SHORTCUTS_XML = """<node>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/><arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/><arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

SESSION_XML = """<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""


def write_portal_folder(folder: pathlib.Path) -> pathlib.Path:
    """The folder for XDG_DESKTOP_PORTAL_DIR, with this backend's .portal file."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"{DESKTOP}.portal").write_text(
        f"[portal]\nDBusName={BACKEND_NAME}\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
        f"UseIn={DESKTOP}\n")
    return folder


class ShortcutsBackend:
    def __init__(self, bus_address: str, refuse=False):
        self.refuse = refuse
        self._connection = Gio.DBusConnection.new_for_address_sync(
            bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self._lock = threading.Condition()
        self.calls = []  # (method, session handle, details)
        self._sessions = {}  # session handle -> registration id
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._failure = None
        self._thread = threading.Thread(target=self._run, name="shortcuts-backend", daemon=True)
        self._thread.start()
        if not self._ready.wait(10) or self._failure:
            raise RuntimeError(f"the shortcuts backend did not start: {self._failure}")

    # The bus side, on the backend's own thread.

    def _run(self):
        self._context.push_thread_default()
        try:
            info = Gio.DBusNodeInfo.new_for_xml(SHORTCUTS_XML).interfaces[0]
            self._connection.register_object(PORTAL_PATH, info, self._on_call, self._on_property, None)
            reply = self._connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                GLib.Variant("(su)", (BACKEND_NAME, 4)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
            if reply.unpack()[0] != 1:
                raise RuntimeError(f"{BACKEND_NAME} is taken")
        except Exception as error:  # reported to the constructor
            self._failure = error
            self._ready.set()
            return
        self._ready.set()
        self._loop.run()

    def _record(self, method, session, details):
        with self._lock:
            self.calls.append((method, session, details))
            self._lock.notify_all()

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "CreateSession":
            _handle, session, app_id, _options = parameters.unpack()
            self._export_session(session)
            self._record("CreateSession", session, {"app_id": app_id})
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {"session_handle": GLib.Variant("s", session)})))
        elif method == "BindShortcuts":
            _handle, session, shortcuts, parent_window, _options = parameters.unpack()
            self._record("BindShortcuts", session, {"shortcuts": shortcuts, "parent_window": parent_window})
            if self.refuse:
                invocation.return_value(GLib.Variant("(ua{sv})", (1, {})))
                return
            bound = [(shortcut_id, {"description": GLib.Variant("s", props.get("description", "")),
                                    "trigger_description": GLib.Variant("s", props.get("preferred_trigger", ""))})
                     for shortcut_id, props in shortcuts]
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})))
        elif method == "ListShortcuts":
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _on_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def _export_session(self, session):
        info = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]

        def on_session_call(connection, sender, path, interface, method, parameters, invocation):
            if method == "Close":
                self._record("Close", path, {})
                registration = self._sessions.pop(path, None)
                if registration is not None:
                    connection.unregister_object(registration)
            invocation.return_value(None)

        self._sessions[session] = self._connection.register_object(
            session, info, on_session_call, lambda *args: GLib.Variant("u", 1), None)

    def close(self):
        self._loop.quit()
        self._thread.join(5)
        self._connection.close_sync(None)

    # The compositor's side, from the tests.

    def _emit(self, signal, session, shortcut_id):
        done = threading.Event()

        def emit():
            self._connection.emit_signal(None, PORTAL_PATH, "org.freedesktop.impl.portal.GlobalShortcuts", signal,
                                         GLib.Variant("(osta{sv})", (session, shortcut_id,
                                                                     int(time.monotonic() * 1000), {})))
            self._connection.flush_sync(None)
            done.set()
            return False

        self._schedule(emit)
        assert done.wait(10), f"{signal} was not emitted"

    def _schedule(self, function):
        source = GLib.idle_source_new()
        source.set_callback(lambda *args: function())
        source.attach(self._context)

    def press(self, session, shortcut_id):
        self._emit("Activated", session, shortcut_id)

    def release(self, session, shortcut_id):
        self._emit("Deactivated", session, shortcut_id)

    def wait_for_calls(self, predicate, what, timeout=30.0):
        """Every call so far once `predicate` holds for the list of calls."""
        with self._lock:
            if not self._lock.wait_for(lambda: predicate(self.calls), timeout):
                raise AssertionError(f"the backend saw no {what}; calls so far: {self.calls}")
            return list(self.calls)

    def recorded(self):
        with self._lock:
            return list(self.calls)


class PortalFrontend:
    """The real xdg-desktop-portal on the test's bus, reading its backends from `portal_folder`."""

    def __init__(self, bus_address: str, portal_folder: pathlib.Path, runtime_folder: str):
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": runtime_folder,
            "DBUS_SESSION_BUS_ADDRESS": bus_address,
            "XDG_RUNTIME_DIR": runtime_folder,
            "XDG_DESKTOP_PORTAL_DIR": str(portal_folder),
            "XDG_CURRENT_DESKTOP": DESKTOP,
        }
        self._log = open(pathlib.Path(runtime_folder) / "xdg-desktop-portal.log", "wb")
        self.process = subprocess.Popen([FRONTEND, "--replace"], env=env, stdout=self._log, stderr=subprocess.STDOUT)
        self._connection = Gio.DBusConnection.new_for_address_sync(
            bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        deadline = time.monotonic() + 30
        while not self._owned():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError(f"xdg-desktop-portal did not take its name (status {self.process.poll()})")
            time.sleep(0.05)

    def _owned(self):
        reply = self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "NameHasOwner", GLib.Variant("(s)", ("org.freedesktop.portal.Desktop",)),
                                           GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def shortcuts_version(self):
        """The frontend's GlobalShortcuts version, or None when it offers no such interface."""
        try:
            reply = self._connection.call_sync(
                "org.freedesktop.portal.Desktop", PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.freedesktop.portal.GlobalShortcuts", "version")), GLib.VariantType("(v)"),
                Gio.DBusCallFlags.NO_AUTO_START, 5000, None)
        except GLib.Error:
            return None
        return reply.unpack()[0]

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self._connection.close_sync(None)
        self._log.close()
