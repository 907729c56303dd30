#pragma once
// A page's web notifications, shown by the kit itself through the desktop's notification server
// rather than by WebKitGTK, which sends the text as markup and leaves a click without effect on the
// window. A click runs the page's own click handler and then the kit's (the window comes back); a
// notification that the page closes leaves the screen, and one that the server or the person
// closes is closed for the page too. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <map>

#include "platform/linux/desktop/desktop_notifications.h"
#include "platform/linux/desktop/gobject_ptr.h"

namespace tavi::platform {

class PageNotifications {
public:
    PageNotifications(DesktopNotifications& notifications, std::function<void()> on_clicked);
    ~PageNotifications();
    PageNotifications(const PageNotifications&) = delete;
    PageNotifications& operator=(const PageNotifications&) = delete;

    // Shows the page's notification with `icon` (may be null).
    void show(WebKitNotification* notification, GdkPixbuf* icon);

private:
    void closed_by_page(WebKitNotification* notification);
    static void on_page_closed(WebKitNotification* notification, gpointer self);

    DesktopNotifications& notifications_;
    std::function<void()> on_clicked_;
    std::map<WebKitNotification*, std::pair<GObjectPtr<WebKitNotification>, uint64_t>> shown_;
};

}  // namespace tavi::platform
