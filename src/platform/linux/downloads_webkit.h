#pragma once
// Downloads of the view (an attachment, <a download>), saved into the user's download folder
// (the XDG download folder, else ~/Downloads, made when missing) under the name the page
// suggests, made safe as a file name, never over an existing file: "name (1).ext" and so on. A
// finished download is announced with a notification whose click opens the file. Main thread only.

#include <webkit2/webkit2.h>

#include <string>

#include "platform/linux/desktop_notifications.h"

namespace tavi::platform {

class Downloads {
public:
    explicit Downloads(DesktopNotifications& notifications) : notifications_(notifications) {}
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Takes over every download of the context; the icon (may be null) goes on the notifications.
    void attach(WebKitWebContext* context, GtkWindow* icon_window);

private:
    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, char* suggested_name, gpointer self);
    static void on_finished(WebKitDownload* download, gpointer self);
    static void on_failed(WebKitDownload* download, GError*, gpointer self);
    void announce(const std::string& path);

    DesktopNotifications& notifications_;
    GObjectPtr<WebKitWebContext> context_;
    GtkWindow* icon_window_ = nullptr;
};

}  // namespace tavi::platform
