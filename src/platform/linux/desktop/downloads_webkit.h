#pragma once
// Downloads of the view (an attachment, <a download>), saved into the user's download folder
// (the XDG download folder, else ~/Downloads, made when missing) under the name the page
// suggests, made safe as a file name, never over an existing file: "name (1).ext" and so on.
//
// While downloads run, the launcher shows their combined progress (bytes received over bytes
// expected, of those whose size is known), announced at most once per PROGRESS_INTERVAL_MS and
// hidden when the last one ends, finished or not; one still running after RUNNING_NOTICE_DELAY_MS
// gets a notification offering "Cancel" (one that stops is deleted, partial file and all). A
// finished download is announced with a notification whose click opens the file, with "Open"
// and "Show in folder". Main thread only.

#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "kits/task_progress.h"
#include "platform/linux/desktop/desktop_notifications.h"

namespace tavi::platform {

class Downloads {
public:
    explicit Downloads(DesktopNotifications& notifications) : notifications_(notifications) {}
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Takes over every download of the context; the icon (may be null) goes on the notifications.
    void attach(WebKitWebContext* context, GtkWindow* icon_window);

    static constexpr unsigned PROGRESS_INTERVAL_MS = 100;
    static constexpr unsigned RUNNING_NOTICE_DELAY_MS = 1000;  // a quick download gets none

private:
    struct Running {
        GObjectPtr<WebKitDownload> download;
        std::string path;           // empty until its destination is reserved
        guint notice_source = 0;    // the running notification due, if any
        uint64_t notification = 0;  // the running notification shown, if any
    };

    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, char* suggested_name, gpointer self);
    static void on_received_data(WebKitDownload* download, guint64, gpointer self);
    static void on_finished(WebKitDownload* download, gpointer self);
    static void on_failed(WebKitDownload* download, GError*, gpointer self);
    static gboolean on_progress_due(gpointer self);

    void show_running(WebKitDownload* download);
    void cancel(WebKitDownload* download);
    void ended(WebKitDownload* download);
    void schedule_progress();
    TaskProgress combined_progress() const;
    void announce(const std::string& path);
    DesktopNotification notification(std::string summary, const std::string& path) const;

    DesktopNotifications& notifications_;
    GObjectPtr<WebKitWebContext> context_;
    GtkWindow* icon_window_ = nullptr;
    std::map<WebKitDownload*, Running> running_;
    guint progress_source_ = 0;  // the progress announcement due, if any
};

}  // namespace tavi::platform
