/*
 * Shows notifications through a chain of asynchronous D-Bus calls: show() asks for the server's
 * capabilities, send() builds the Notify call from the answer, and answered() records the id the
 * server gave. A heap-allocated Pending travels along the chain, owned by whichever callback is
 * due, while shown_ keeps the handlers under the client's own handle. Signals carry the server's
 * id instead and are matched to an entry by it. An entry leaves shown_ before its on_closed runs,
 * so that handler may itself call show() or close().
 */
#include "platform/linux/desktop/desktop_notifications.h"

#include <utility>

namespace tavi::platform {
namespace {

constexpr const char* SERVER_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVER_PATH = "/org/freedesktop/Notifications";
constexpr const char* SERVER_INTERFACE = "org.freedesktop.Notifications";
constexpr const char* DEFAULT_ACTION = "default";
constexpr int CALL_TIMEOUT_MS = 5000;
constexpr int32_t SERVER_DEFAULT_EXPIRY = -1;

// A null list, as after a failed GetCapabilities call, counts as having no capability. "&s"
// borrows each string from the variant, so the early return has nothing to free.
bool has_capability(GVariant* capabilities, const char* wanted) {
    if (capabilities == nullptr) return false;
    GVariantIter iter;
    g_variant_iter_init(&iter, capabilities);
    const char* capability = nullptr;
    while (g_variant_iter_next(&iter, "&s", &capability)) {
        if (g_strcmp0(capability, wanted) == 0) return true;
    }
    return false;
}

// The notification server's image format (iiibiiay): width, height, row stride, alpha, bits per sample, channels, pixels.
GVariant* image_data(GdkPixbuf* icon) {
    // This returns a reference of our own, and the variant takes another, so ours is dropped right
    // after.
    GBytes* pixels = gdk_pixbuf_read_pixel_bytes(icon);
    GVariant* bytes = g_variant_new_from_bytes(G_VARIANT_TYPE("ay"), pixels, TRUE);
    g_bytes_unref(pixels);
    return g_variant_new("(iiibii@ay)", gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon),
                         gdk_pixbuf_get_rowstride(icon), gdk_pixbuf_get_has_alpha(icon),
                         gdk_pixbuf_get_bits_per_sample(icon), gdk_pixbuf_get_n_channels(icon), bytes);
}

// Only the destructor cancels cancellable_, so this error tells a callback that its owner no
// longer exists.
bool cancelled(const GErrorPtr& error) {
    return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

// A notification on its way to the server; owns copies of everything the Notify call needs.
struct DesktopNotifications::Pending {
    // Not an owning pointer: a callback may follow it only after ruling out a cancelled call.
    DesktopNotifications* owner = nullptr;
    uint64_t handle = 0;
    std::string summary;
    std::string body;
    std::string default_action_label;
    std::vector<NotificationAction> actions;
    GObjectPtr<GdkPixbuf> icon;
};

DesktopNotifications::DesktopNotifications() : cancellable_(g_cancellable_new()) {}

DesktopNotifications::~DesktopNotifications() {
    g_cancellable_cancel(cancellable_.get());  // pending replies then free their data only
    if (connection_) {
        // The session connection is shared within the process and can outlive this object, whose
        // raw pointer the subscriptions carry.
        if (action_subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), action_subscription_);
        if (closed_subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), closed_subscription_);
    }
}

// Connects on the first show(). A failed attempt leaves connection_ empty, so the next show()
// tries again.
void DesktopNotifications::subscribe() {
    if (connection_) return;
    connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!connection_) return;
    action_subscription_ = g_dbus_connection_signal_subscribe(
        connection_.get(), SERVER_NAME, SERVER_INTERFACE, "ActionInvoked", SERVER_PATH, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifications::on_signal, this, nullptr);
    closed_subscription_ = g_dbus_connection_signal_subscribe(
        connection_.get(), SERVER_NAME, SERVER_INTERFACE, "NotificationClosed", SERVER_PATH, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifications::on_signal, this, nullptr);
}

uint64_t DesktopNotifications::show(const DesktopNotification& notification, NotificationHandlers handlers) {
    // Handles start at 1, which leaves 0 free for callers to mean "no notification".
    const uint64_t handle = next_handle_++;
    subscribe();
    if (!connection_) {
        // Runs before show() returns, so the caller does not know the handle yet.
        if (handlers.on_closed) handlers.on_closed();
        return handle;
    }
    // Entered before any answer, so a close() during the wait finds the entry.
    shown_[handle] = Shown{.handlers = std::move(handlers)};
    auto pending = std::make_unique<Pending>();
    pending->owner = this;
    pending->handle = handle;
    pending->summary = notification.summary;
    pending->body = notification.body;
    pending->default_action_label = notification.default_action_label;
    pending->actions = notification.actions;
    pending->icon = ref_object(notification.icon);
    // The server's capabilities are asked each time: another server may own the name by now.
    g_dbus_connection_call(connection_.get(), SERVER_NAME, SERVER_PATH, SERVER_INTERFACE, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, cancellable_.get(),
                           &DesktopNotifications::on_capabilities, pending.release());
    return handle;
}

void DesktopNotifications::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back what show() released, so it is freed on every path, the cancelled one included.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GErrorPtr error;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    // Must come before the owner is touched. Any other error goes on with null capabilities: the
    // notification is still sent, its body unescaped.
    if (cancelled(error)) return;
    GVariantPtr capabilities(reply ? g_variant_get_child_value(reply.get(), 0) : nullptr);
    DesktopNotifications* owner = pending->owner;
    owner->send(std::move(pending), capabilities.get());
}

void DesktopNotifications::send(std::unique_ptr<Pending> pending, GVariant* capabilities) {
    // Web notification text is plain text; a server that reads markup would take "<" as a tag.
    GCharsPtr body(has_capability(capabilities, "body-markup") ? g_markup_escape_text(pending->body.c_str(), -1)
                                                               : g_strdup(pending->body.c_str()));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The list is flat, an id followed by its label. A notification with an empty default label
    // and one "cancel" action gives "default", "", "cancel", "Cancel".
    g_variant_builder_add(&actions, "s", DEFAULT_ACTION);
    g_variant_builder_add(&actions, "s", pending->default_action_label.c_str());
    for (const NotificationAction& action : pending->actions) {
        g_variant_builder_add(&actions, "s", action.id.c_str());
        g_variant_builder_add(&actions, "s", action.label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(DESKTOP_ENTRY_ID));
    if (pending->icon) g_variant_builder_add(&hints, "{sv}", "image-data", image_data(pending->icon.get()));

    // The 0 asks for a new notification instead of replacing an earlier one. The variant is
    // floating and the call below takes it over, so it is not unreferenced here.
    GVariant* parameters =
        g_variant_new("(susss@as@a{sv}i)", APPLICATION_NAME, 0u, "", pending->summary.c_str(), body.get(),
                      g_variant_builder_end(&actions), g_variant_builder_end(&hints), SERVER_DEFAULT_EXPIRY);
    g_dbus_connection_call(connection_.get(), SERVER_NAME, SERVER_PATH, SERVER_INTERFACE, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, cancellable_.get(),
                           &DesktopNotifications::on_notify_reply, pending.release());
}

void DesktopNotifications::on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GErrorPtr error;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (cancelled(error)) return;
    // Stays 0 when the call failed, which answered() takes as the end of the notification.
    uint32_t server_id = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &server_id);
    pending->owner->answered(pending->handle, server_id);
}

void DesktopNotifications::answered(uint64_t handle, uint32_t server_id) {
    const auto found = shown_.find(handle);
    if (found == shown_.end()) return;
    if (server_id == 0) {  // no server, or it refused: the notification is over
        // If close() came first, the handlers are already empty and nothing is called here.
        NotificationHandlers handlers = std::move(found->second.handlers);
        shown_.erase(found);
        if (handlers.on_closed) handlers.on_closed();
        return;
    }
    // The server knows the notification only by this id, so a close() made during the wait can be
    // carried out only now.
    if (found->second.close_when_answered) {
        shown_.erase(found);
        close_on_server(server_id);
        return;
    }
    // From here on the server's signals find this entry.
    found->second.server_id = server_id;
}

void DesktopNotifications::close(uint64_t handle) {
    const auto found = shown_.find(handle);
    if (found == shown_.end()) return;
    if (found->second.server_id == 0) {
        // The entry has to stay, as it is what tells answered() to close the notification.
        // Emptying the handlers now keeps on_closed from running even if Notify fails.
        found->second.close_when_answered = true;
        found->second.handlers = {};
        return;
    }
    const uint32_t server_id = found->second.server_id;
    // Erased before the server reports the closing, so that signal finds no entry and on_closed is
    // not called.
    shown_.erase(found);
    close_on_server(server_id);
}

// Nobody waits for the reply, and without the cancellable the destructor does not take back a
// close already requested.
void DesktopNotifications::close_on_server(uint32_t server_id) {
    g_dbus_connection_call(connection_.get(), SERVER_NAME, SERVER_PATH, SERVER_INTERFACE, "CloseNotification",
                           g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
                           nullptr, nullptr);
}

// Entries still waiting for their answer all hold 0, so callers must rule out 0 first or they
// would get an unrelated one.
std::map<uint64_t, DesktopNotifications::Shown>::iterator DesktopNotifications::find_by_server_id(uint32_t server_id) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        if (it->second.server_id == server_id) return it;
    }
    return shown_.end();
}

void DesktopNotifications::action_invoked(uint32_t server_id, const std::string& action) {
    if (server_id == 0) return;
    const auto found = find_by_server_id(server_id);
    // An id without an entry is ignored, such as that of a notification close() has just removed.
    if (found == shown_.end()) return;
    // Copies: a handler may close the notification.
    if (action == DEFAULT_ACTION) {
        if (const std::function<void()> on_clicked = found->second.handlers.on_clicked) on_clicked();
        // The entry stays after a click; it goes when the closing is reported or close() is
        // called.
        return;
    }
    if (const auto on_action = found->second.handlers.on_action) on_action(action);
}

void DesktopNotifications::closed_by_server(uint32_t server_id) {
    if (server_id == 0) return;
    const auto found = find_by_server_id(server_id);
    if (found == shown_.end()) return;
    // Moved out because erasing the entry destroys its handlers, and erased first so that
    // on_closed already sees is_open() as false.
    NotificationHandlers handlers = std::move(found->second.handlers);
    shown_.erase(found);
    if (handlers.on_closed) handlers.on_closed();
}

void DesktopNotifications::on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                     GVariant* parameters, gpointer self) {
    // Serves both subscriptions. The type checks come first because g_variant_get needs a format
    // that matches the value; a signal of another shape is ignored.
    auto* notifications = static_cast<DesktopNotifications*>(self);
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        uint32_t id = 0;
        const char* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        notifications->action_invoked(id, action);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        uint32_t id = 0;
        uint32_t reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        notifications->closed_by_server(id);
    }
}

}  // namespace tavi::platform
