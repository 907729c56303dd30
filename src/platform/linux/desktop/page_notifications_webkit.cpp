/*
 * Ties each WebKit notification to its counterpart on the desktop, with shown_ as the record of
 * pairs still open. show() adds a pair; it is removed either by on_closed, when the desktop side
 * ends first, or by closed_by_page(), when the page does. Both paths erase the entry before
 * closing the other side, so an echo of that close finds nothing to do.
 */
#include "platform/linux/desktop/page_notifications_webkit.h"

#include <string>
#include <utility>

#include "platform/language.h"

namespace tavi::platform {

PageNotifications::PageNotifications(DesktopNotifications& notifications, std::function<void()> on_clicked)
    : notifications_(notifications), on_clicked_(std::move(on_clicked)) {}

PageNotifications::~PageNotifications() {
    for (auto& [notification, entry] : shown_) {
        // The signal carries a bare pointer to this object, so it must not outlive it.
        g_signal_handlers_disconnect_by_data(notification, this);
        notifications_.close(entry.second);
    }
}

void PageNotifications::show(WebKitNotification* notification, GdkPixbuf* icon) {
    if (shown_.count(notification) != 0) return;
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    DesktopNotification shown{
        .summary = title != nullptr ? title : "",
        .body = body != nullptr ? body : "",
        .default_action_label = ui_language() == UiLanguage::Russian ? "Открыть" : "Open",
        .actions = {},
        .icon = icon,
    };
    NotificationHandlers handlers{
        .on_clicked =
            [this, notification] {
                webkit_notification_clicked(notification);  // the page's own click handler
                if (on_clicked_) on_clicked_();
            },
        .on_closed =
            [this, notification] {
                const auto found = shown_.find(notification);
                if (found == shown_.end()) return;
                // Keeps the notification alive past the erase, which drops the map's reference,
                // until the calls below are done with it.
                GObjectPtr<WebKitNotification> owned = std::move(found->second.first);
                shown_.erase(found);
                g_signal_handlers_disconnect_by_data(notification, this);
                webkit_notification_close(notification);  // the page hears its close event
            },
        .on_action = {},
    };
    const uint64_t handle = notifications_.show(shown, std::move(handlers));
    // The entry is made only for a notification that is really open, so shown_ never holds a dead
    // handle from a failed show.
    if (notifications_.is_open(handle)) {
        shown_[notification] = {ref_object(notification), handle};
        g_signal_connect(notification, "closed", G_CALLBACK(&PageNotifications::on_page_closed), this);
    } else {
        webkit_notification_close(notification);  // no server to show it
    }
}

void PageNotifications::closed_by_page(WebKitNotification* notification) {
    const auto found = shown_.find(notification);
    if (found == shown_.end()) return;
    // Copied out first, because erasing the entry invalidates the iterator.
    const uint64_t handle = found->second.second;
    GObjectPtr<WebKitNotification> owned = std::move(found->second.first);
    shown_.erase(found);
    g_signal_handlers_disconnect_by_data(notification, this);
    notifications_.close(handle);
}

void PageNotifications::on_page_closed(WebKitNotification* notification, gpointer self) {
    static_cast<PageNotifications*>(self)->closed_by_page(notification);
}

}  // namespace tavi::platform
