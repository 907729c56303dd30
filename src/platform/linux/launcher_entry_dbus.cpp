#include "platform/linux/launcher_entry_dbus.h"

#include <gio/gio.h>

#include <string>

#include "platform/linux/desktop_id.h"
#include "platform/linux/gobject_ptr.h"

namespace tavi::platform {
namespace {

constexpr const char* LAUNCHER_ENTRY_INTERFACE = "com.canonical.Unity.LauncherEntry";
constexpr const char* LAUNCHER_ENTRY_PATH = "/example/tavi/Tavi/LauncherEntry";

// The session bus, asked for once; none without one.
GDBusConnection* session_bus() {
    static GDBusConnection* const connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return connection;
}

}  // namespace

void announce_launcher_count(uint32_t count) {
    GDBusConnection* connection = session_bus();
    if (connection == nullptr) return;
    const std::string app_uri = "application://" + std::string(DESKTOP_ID) + ".desktop";
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    g_dbus_connection_emit_signal(connection, nullptr, LAUNCHER_ENTRY_PATH, LAUNCHER_ENTRY_INTERFACE, "Update",
                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
    // No flush: GDBus's own thread writes the signal out, and a flush per change piles up in GLib.
}

}  // namespace tavi::platform
