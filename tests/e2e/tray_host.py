"""A small tray host for the end-to-end tests: a StatusNotifierWatcher on a D-Bus session bus.

It plays the notification area: it owns org.kde.StatusNotifierWatcher, records the items that
register, and lets a test read an item's properties, click it and pick entries of its menu, the way
a panel would. Its GLib main loop runs on a thread of its own; the query methods may be called
from any thread.
"""

import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg name="service" type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"


class TrayHost:
    def __init__(self, bus_address: str):
        self._connection = Gio.DBusConnection.new_for_address_sync(
            bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None,
            None,
        )
        self._lock = threading.Condition()
        self._items = []  # (service name as registered, sender's unique name)
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, name="tray-host", daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("the tray host did not start")

    # The bus side, on the host's own thread.

    def _run(self):
        self._context.push_thread_default()
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self._connection.register_object("/StatusNotifierWatcher", info, self._on_call, self._on_property, None)
        reply = self._connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)), GLib.VariantType("(u)"),
            Gio.DBusCallFlags.NONE, 5000, None,
        )
        if reply.unpack()[0] != 1:
            raise RuntimeError("org.kde.StatusNotifierWatcher is taken")
        self._ready.set()
        self._loop.run()

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            with self._lock:
                self._items.append((service, sender))
                self._lock.notify_all()
            invocation.return_value(None)
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
        else:
            invocation.return_value(None)

    def _on_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            with self._lock:
                return GLib.Variant("as", [service for service, _ in self._items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def close(self):
        self._loop.quit()
        self._thread.join(5)
        self._connection.close_sync(None)

    # The panel side, from the tests.

    def wait_for_item(self, timeout=20.0):
        """The bus name of the first registered item."""
        with self._lock:
            if not self._lock.wait_for(lambda: self._items, timeout):
                raise AssertionError("no tray item registered with the host")
            return self._items[0][0]

    def name_has_owner(self, name):
        reply = self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", GLib.Variant("(s)", (name,)))
        return reply[0]

    def item_property(self, service, name, timeout_ms=5000):
        return self._call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (ITEM_INTERFACE, name)), timeout_ms)[0]

    def pixmaps(self, service, name):
        """{edge: straight RGBA rows, top to bottom} of a pixmap property, one per square size."""
        found = {}
        for width, height, argb in self.item_property(service, name):
            assert width == height and width not in found and len(argb) == width * height * 4, (width, height)
            argb = bytes(argb)
            found[width] = bytes(argb[i + j] for i in range(0, len(argb), 4) for j in (1, 2, 3, 0))
        return found

    def activate(self, service):
        self._call(service, "/StatusNotifierItem", ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (0, 0)))

    def menu_path(self, service):
        return self.item_property(service, "Menu")

    def menu_items(self, service):
        """[(id, properties)] of the menu's top level, in display order."""
        revision, layout = self._call(service, self.menu_path(service), MENU_INTERFACE, "GetLayout",
                                      GLib.Variant("(iias)", (0, -1, [])))
        _root_id, _root_props, children = layout
        return [(child[0], child[1]) for child in children]

    def click_menu_item(self, service, item_id):
        self._call(service, self.menu_path(service), MENU_INTERFACE, "Event",
                   GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))

    def _call(self, service, path, interface, method, parameters, timeout_ms=5000):
        reply = self._connection.call_sync(service, path, interface, method, parameters, None,
                                           Gio.DBusCallFlags.NONE, timeout_ms, None)
        return reply.unpack() if reply is not None else None
