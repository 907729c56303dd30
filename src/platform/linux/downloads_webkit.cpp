#include "platform/linux/downloads_webkit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/external_opener.h"
#include "platform/linux/download_names.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "platform/process.h"

namespace tavi::platform {
namespace {

constexpr const char* DESTINATION_KEY = "tavi-destination";  // the reserved path, on the download

std::string download_folder() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (xdg != nullptr && *xdg != '\0') return xdg;
    return join_path(g_get_home_dir(), "Downloads");
}

const char* destination_of(WebKitDownload* download) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(download), DESTINATION_KEY));
}

}  // namespace

Downloads::~Downloads() {
    if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

void Downloads::attach(WebKitWebContext* context, GtkWindow* icon_window) {
    context_ = ref_object(context);
    icon_window_ = icon_window;
    g_signal_connect(context, "download-started", G_CALLBACK(&Downloads::on_started), this);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&Downloads::on_decide_destination), self);
    g_signal_connect(download, "finished", G_CALLBACK(&Downloads::on_finished), self);
    g_signal_connect(download, "failed", G_CALLBACK(&Downloads::on_failed), self);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, char* suggested_name, gpointer) {
    const std::string folder = download_folder();
    (void)create_folders(folder);  // a failure shows as the reservation's
    const auto path = reserve_download_path(folder, safe_download_name(suggested_name != nullptr ? suggested_name : ""));
    if (!path) {
        webkit_download_cancel(download);
        return TRUE;
    }
    g_object_set_data_full(G_OBJECT(download), DESTINATION_KEY, g_strdup(path->c_str()), g_free);
    GCharsPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    webkit_download_set_allow_overwrite(download, TRUE);  // over the reserved empty file only
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void Downloads::on_failed(WebKitDownload* download, GError*, gpointer) {
    // "failed" comes before "finished": the reserved file goes if nothing was written into it.
    const char* path = destination_of(download);
    struct stat info {};
    if (path != nullptr && lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) unlink(path);
    g_object_set_data(G_OBJECT(download), DESTINATION_KEY, nullptr);
}

void Downloads::on_finished(WebKitDownload* download, gpointer self) {
    const char* path = destination_of(download);
    if (path != nullptr) static_cast<Downloads*>(self)->announce(path);
}

void Downloads::announce(const std::string& path) {
    const bool russian = ui_language() == UiLanguage::Russian;
    GCharsPtr name(g_path_get_basename(path.c_str()));
    DesktopNotification notification{
        .summary = russian ? "Файл загружен" : "Download complete",
        .body = name.get(),
        .default_action_label = russian ? "Открыть" : "Open",
        .icon = icon_window_ != nullptr ? gtk_window_get_icon(icon_window_) : nullptr,
    };
    notifications_.show(notification, NotificationHandlers{
                                           .on_clicked =
                                               [path] {
                                                   const ExternalOpenCommand open = external_open_command(path);
                                                   (void)start_detached(open.program, open.arguments, std::nullopt,
                                                                        open.console);
                                               },
                                           .on_closed = {},
                                       });
}

}  // namespace tavi::platform
