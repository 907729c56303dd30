/*
 * Follows each download of a WebKit context from start to end. on_started enters it in running_
 * and connects its signals, on_decide_destination reserves a file and stores the path on the
 * download, and on_finished removes the entry through ended(). A failure comes first through
 * on_failed, which takes the stored path away, so on_finished announces only downloads that still
 * have one. Progress uses one timer shared by all downloads, the "still running" notice one timer
 * for each. Timers and signal handlers hold raw pointers, so they are removed before what they
 * point to goes.
 */
#include "platform/linux/desktop/downloads_webkit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/external_opener.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "platform/linux/desktop/launcher_entry_dbus.h"
#include "platform/linux/download_names.h"
#include "platform/process.h"

namespace tavi::platform {
namespace {

constexpr const char* DESTINATION_KEY = "tavi-destination";  // the reserved path, on the download
constexpr const char* CANCEL_ACTION = "cancel";
constexpr const char* OPEN_ACTION = "open";
constexpr const char* FOLDER_ACTION = "folder";

bool russian() { return ui_language() == UiLanguage::Russian; }

void open_externally(const std::string& path_or_url) {
    const ExternalOpenCommand open = external_open_command(path_or_url);
    (void)start_detached(open.program, open.arguments, std::nullopt, open.console);
}

std::string download_folder() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (xdg != nullptr && *xdg != '\0') return xdg;
    return join_path(g_get_home_dir(), "Downloads");
}

// Null before a destination is reserved and again after a failure. The string belongs to the
// download, so copy it if it must outlast the download or a change of the stored path.
const char* destination_of(WebKitDownload* download) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(download), DESTINATION_KEY));
}

}  // namespace

Downloads::~Downloads() {
    // The handlers carry this object's raw pointer. The downloads themselves are not cancelled
    // here.
    if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
    for (const auto& [download, running] : running_) {
        g_signal_handlers_disconnect_by_data(download, this);
        if (running.notice_source != 0) g_source_remove(running.notice_source);
    }
    if (progress_source_ != 0) g_source_remove(progress_source_);
    // Empty progress hides the launcher's bar. With nothing running, ended() has already done so.
    if (!running_.empty()) announce_launcher_progress(ProgressSource::Downloads, {});
}

void Downloads::attach(WebKitWebContext* context, GtkWindow* icon_window) {
    context_ = ref_object(context);
    // Kept as a plain pointer and read for each notification, so the window must still exist
    // whenever one is made.
    icon_window_ = icon_window;
    g_signal_connect(context, "download-started", G_CALLBACK(&Downloads::on_started), this);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* downloads = static_cast<Downloads*>(self);
    // The entry's own reference keeps the download alive for as long as its address serves as the
    // key.
    downloads->running_[download].download = ref_object(download);
    g_signal_connect(download, "decide-destination", G_CALLBACK(&Downloads::on_decide_destination), self);
    g_signal_connect(download, "received-data", G_CALLBACK(&Downloads::on_received_data), self);
    g_signal_connect(download, "finished", G_CALLBACK(&Downloads::on_finished), self);
    g_signal_connect(download, "failed", G_CALLBACK(&Downloads::on_failed), self);
    downloads->schedule_progress();
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, char* suggested_name, gpointer self) {
    const std::string folder = download_folder();
    (void)create_folders(folder);  // a failure shows as the reservation's
    // A missing suggestion is handled as an empty name.
    const auto path =
        reserve_download_path(folder, safe_download_name(suggested_name != nullptr ? suggested_name : ""));
    if (!path) {
        // No path is stored yet, so on_failed has no file to delete and on_finished nothing to
        // announce.
        webkit_download_cancel(download);
        return TRUE;
    }
    g_object_set_data_full(G_OBJECT(download), DESTINATION_KEY, g_strdup(path->c_str()), g_free);
    // WebKit takes the destination as a URI, with special characters escaped: "a b.txt" becomes
    // "a%20b.txt".
    GCharsPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    // The reservation has already created the file, so without this WebKit would refuse the
    // destination as existing.
    webkit_download_set_allow_overwrite(download, TRUE);  // over the reserved empty file only
    webkit_download_set_destination(download, uri.get());
    auto* downloads = static_cast<Downloads*>(self);
    const auto found = downloads->running_.find(download);
    if (found == downloads->running_.end()) return TRUE;
    found->second.path = *path;
    struct Due {
        Downloads* downloads;
        WebKitDownload* download;
    };
    // Fires once. The last argument frees Due whether the timer fires or is removed early, and
    // ended() and the destructor remove it before its pointers go stale.
    found->second.notice_source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, RUNNING_NOTICE_DELAY_MS,
        [](gpointer data) -> gboolean {
            const auto* due = static_cast<Due*>(data);
            due->downloads->show_running(due->download);
            return G_SOURCE_REMOVE;
        },
        new Due{downloads, download}, [](gpointer data) { delete static_cast<Due*>(data); });
    return TRUE;
}

void Downloads::on_received_data(WebKitDownload*, guint64, gpointer self) {
    static_cast<Downloads*>(self)->schedule_progress();
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer) {
    // "failed" comes before "finished": the reserved file goes if nothing was written into it, or
    // with what was when the person cancelled.
    const char* path = destination_of(download);
    const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    struct stat info{};
    // A reserved file of 0 bytes goes after any error, one holding 5000 bytes only after a cancel.
    // lstat does not follow a symbolic link, so something else now at that path is left alone.
    if (path != nullptr && lstat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_size == 0 || cancelled)) {
        unlink(path);
    }
    // Tells on_finished that there is nothing to announce. It also frees the string that path
    // points to.
    g_object_set_data(G_OBJECT(download), DESTINATION_KEY, nullptr);
}

// Comes after "failed" too, which took the destination off a download that did not finish.
void Downloads::on_finished(WebKitDownload* download, gpointer self) {
    auto* downloads = static_cast<Downloads*>(self);
    const char* destination = destination_of(download);
    // Copied because the stored string dies with the download, which ended() may release.
    const std::optional<std::string> path =
        destination != nullptr ? std::optional<std::string>(destination) : std::nullopt;
    downloads->ended(download);  // may drop the last reference to the download
    // Comes after ended(), so the "still running" notification is taken down before this one is
    // shown.
    if (path) downloads->announce(*path);
}

gboolean Downloads::on_progress_due(gpointer self) {
    auto* downloads = static_cast<Downloads*>(self);
    // Returning G_SOURCE_REMOVE ends the timer. A leftover id would keep schedule_progress() from
    // ever starting another.
    downloads->progress_source_ = 0;
    if (!downloads->running_.empty())
        announce_launcher_progress(ProgressSource::Downloads, downloads->combined_progress());
    return G_SOURCE_REMOVE;
}

// Data arrives in many small pieces: one announcement per interval carries the latest figure.
void Downloads::schedule_progress() {
    // Pieces arriving 0, 30 and 60 ms after the timer starts all share the one announcement at
    // about 100 ms, which reads the totals only then.
    if (progress_source_ == 0)
        progress_source_ = g_timeout_add(PROGRESS_INTERVAL_MS, &Downloads::on_progress_due, this);
}

TaskProgress Downloads::combined_progress() const {
    std::vector<TransferShare> shares;
    for (const auto& [download, running] : running_) {
        WebKitURIResponse* response = webkit_download_get_response(download);
        // There may be no response yet, and a length of 0 means the size was not given; both are
        // passed on as an unknown size.
        const guint64 length = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
        shares.push_back({.received = webkit_download_get_received_data_length(download),
                          .expected = length > 0 ? std::optional<uint64_t>(length) : std::nullopt});
    }
    return combined_transfers(shares);
}

DesktopNotification Downloads::notification(std::string summary, const std::string& path) const {
    // The body shows the file name without its folder.
    GCharsPtr name(g_path_get_basename(path.c_str()));
    return DesktopNotification{
        .summary = std::move(summary),
        .body = name.get(),
        .default_action_label = {},
        .actions = {},
        .icon = icon_window_ != nullptr ? gtk_window_get_icon(icon_window_) : nullptr,
    };
}

// A click on it only takes it away; "Cancel" stops the download.
void Downloads::show_running(WebKitDownload* download) {
    const auto found = running_.find(download);
    if (found == running_.end()) return;
    // The timer ends after this callback, so ended() must not try to remove it by its old id.
    found->second.notice_source = 0;
    DesktopNotification running = notification(russian() ? "Загрузка файла" : "Downloading", found->second.path);
    running.actions = {{CANCEL_ACTION, russian() ? "Отменить" : "Cancel"}};
    const auto on_action = [this, download](const std::string& id) {
        if (id == CANCEL_ACTION) cancel(download);
    };
    // Without a session bus this still returns a handle, and closing that later does nothing.
    found->second.notification =
        notifications_.show(running, NotificationHandlers{.on_clicked = {}, .on_closed = {}, .on_action = on_action});
}

void Downloads::cancel(WebKitDownload* download) {
    // The pointer is looked up before use, as the download may have ended by now. Cancelling leads
    // to "failed" and then "finished", which delete the file and remove the entry, so neither is
    // done here.
    if (running_.contains(download)) webkit_download_cancel(download);
}

void Downloads::ended(WebKitDownload* download) {
    const auto found = running_.find(download);
    if (found == running_.end()) return;
    // Needs the download alive, so it comes before the erase below, which may release it.
    g_signal_handlers_disconnect_by_data(download, this);
    if (found->second.notice_source != 0) g_source_remove(found->second.notice_source);
    if (found->second.notification != 0) notifications_.close(found->second.notification);
    running_.erase(found);
    if (!running_.empty()) {
        // The combined figure changes when a download leaves it, even if no further data arrives
        // soon.
        schedule_progress();
        return;
    }
    // Drops the announcement still due and clears its id, so the next download can start a new
    // timer.
    if (progress_source_ != 0) g_source_remove(std::exchange(progress_source_, 0));
    announce_launcher_progress(ProgressSource::Downloads, {});
}

void Downloads::announce(const std::string& path) {
    DesktopNotification done = notification(russian() ? "Файл загружен" : "Download complete", path);
    done.default_action_label = russian() ? "Открыть" : "Open";
    done.actions = {{OPEN_ACTION, done.default_action_label},
                    {FOLDER_ACTION, russian() ? "Показать в папке" : "Show in folder"}};
    GCharsPtr folder(g_path_get_dirname(path.c_str()));
    // The handle is not kept, so nothing here closes this notification. Its handlers hold copies
    // of the paths and not this object, so they work even after it is gone.
    notifications_.show(done, NotificationHandlers{
                                  .on_clicked = [path] { open_externally(path); },
                                  .on_closed = {},
                                  .on_action =
                                      [path, folder = std::string(folder.get())](const std::string& id) {
                                          if (id == OPEN_ACTION) open_externally(path);
                                          if (id == FOLDER_ACTION) open_externally(folder);
                                      },
                              });
}

}  // namespace tavi::platform
