/*
 * Broadcasts launcher state on the session bus. Each public function packs two properties into an
 * a{sv} builder and hands it to announce(), which adds the application's URI and emits one Update
 * signal. The builder is finished there on both paths, so callers must not touch it afterwards.
 */
#include "platform/linux/desktop/launcher_entry_dbus.h"

#include <gio/gio.h>

#include <string>

#include "platform/linux/desktop/gobject_ptr.h"
#include "platform/linux/desktop_id.h"

namespace tavi::platform {
namespace {

constexpr const char* LAUNCHER_ENTRY_INTERFACE = "com.canonical.Unity.LauncherEntry";
constexpr const char* LAUNCHER_ENTRY_PATH = "/example/tavi/Tavi/LauncherEntry";

// The session bus, asked for once; none without one.
GDBusConnection* session_bus() {
    // A failed first call is kept as null as well, so a bus that appears later in the run is not
    // picked up.
    static GDBusConnection* const connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return connection;
}

// Docks keep the properties an Update leaves out. No flush: GDBus's own thread writes the signal
// out, and a flush per change piles up in GLib.
void announce(GVariantBuilder& properties) {
    GDBusConnection* connection = session_bus();
    if (connection == nullptr) {
        // The builder owns the values added so far; with no g_variant_new() to consume them, they
        // would leak.
        g_variant_builder_clear(&properties);
        return;
    }
    const std::string app_uri = "application://" + std::string(DESKTOP_ID) + ".desktop";
    // The format's a{sv} ends and clears the builder, and the emit call consumes the floating
    // tuple, so nothing is left to free.
    g_dbus_connection_emit_signal(connection, nullptr, LAUNCHER_ENTRY_PATH, LAUNCHER_ENTRY_INTERFACE, "Update",
                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
}

}  // namespace

void announce_launcher_count(uint32_t count) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // An int64 holds the whole uint32_t range, so even 4294967295 stays positive.
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    announce(properties);
}

void announce_launcher_progress(ProgressSource source, const TaskProgress& part) {
    static TaskProgressParts parts;
    if (!parts.set(source, part)) return;
    const TaskProgress shown = parts.shown();
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(shown.fraction()));
    g_variant_builder_add(&properties, "{sv}", "progress-visible",
                          g_variant_new_boolean(shown.state != TaskProgress::State::Hidden));
    announce(properties);
}

}  // namespace tavi::platform
