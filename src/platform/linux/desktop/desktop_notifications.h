#pragma once
// Desktop notifications through the session bus's org.freedesktop.Notifications server, with
// GIO's GDBus only.
//
// Every notification names the application by its desktop entry (the "desktop-entry" hint) and
// carries the given icon as pixels (the "image-data" hint). The body is plain text: where the
// server reads markup in bodies (its "body-markup" capability), it is escaped first. A click on
// the notification (its "default" action) is reported to the notification's own handler; so is
// its closing, and so is each of its further actions (buttons, where the server shows actions).
// Only signals sent by the server's current owner reach the handlers.
//
// Calls are asynchronous; a notification shown and then closed before the server has answered
// is closed as soon as the answer comes. Main thread only.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/desktop/desktop_entry.h"
#include "platform/linux/desktop/gobject_ptr.h"

namespace tavi::platform {

struct NotificationAction {
    std::string id;  // reported to on_action; never "default"
    std::string label;
};

struct DesktopNotification {
    std::string summary;  // plain text
    std::string body;     // plain text
    std::string default_action_label;  // shown by servers that list actions
    std::vector<NotificationAction> actions;  // after the default one, in this order
    GdkPixbuf* icon = nullptr;         // may be null; not kept
};

struct NotificationHandlers {
    std::function<void()> on_clicked;  // its default action
    std::function<void()> on_closed;   // by the server, the person or close(); after a click too
    std::function<void(const std::string& action_id)> on_action;  // one of its further actions
};

class DesktopNotifications {
public:
    DesktopNotifications();
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Shows a notification; the handle names it for close(). No session bus: nothing is shown
    // and on_closed is called at once.
    uint64_t show(const DesktopNotification& notification, NotificationHandlers handlers);

    // Takes the notification off the screen; its on_closed is not called.
    void close(uint64_t handle);

    // Shown or on its way to the server, and not closed yet.
    bool is_open(uint64_t handle) const { return shown_.count(handle) != 0; }

private:
    struct Pending;
    struct Shown {
        uint32_t server_id = 0;  // 0 until the server has answered
        bool close_when_answered = false;
        NotificationHandlers handlers;
    };

    void subscribe();
    void send(std::unique_ptr<Pending> pending, GVariant* capabilities);
    void answered(uint64_t handle, uint32_t server_id);
    void closed_by_server(uint32_t server_id);
    void action_invoked(uint32_t server_id, const std::string& action);
    void close_on_server(uint32_t server_id);
    std::map<uint64_t, Shown>::iterator find_by_server_id(uint32_t server_id);

    static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data);
    static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data);
    static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                          GVariant* parameters, gpointer self);

    GObjectPtr<GDBusConnection> connection_;
    GObjectPtr<GCancellable> cancellable_;
    guint action_subscription_ = 0;
    guint closed_subscription_ = 0;
    uint64_t next_handle_ = 1;
    std::map<uint64_t, Shown> shown_;
};

}  // namespace tavi::platform
