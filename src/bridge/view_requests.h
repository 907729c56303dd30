#pragma once
// The client's answers to what a page asks of the view itself, decided here so that both
// web-view kits answer alike. Main thread.

#include <string>

#include "kits/web_view_kit.h"

namespace tavi {

// A page asked for a new window (a link with a new-window target, window.open): the address
// goes to the system browser through open_external, and the kit refuses the window, so no second
// view ever opens. Fits WebViewConfig::on_new_window.
void handle_new_window_request(const std::string& url);

enum class PermissionKind { ClipboardRead, Other };
enum class PermissionAnswer { Grant, LeaveToEngine };

// Clipboard reads are granted without asking when the view was configured so; every other
// permission (microphone, camera, notifications, ...) keeps the engine's own handling.
PermissionAnswer answer_permission_request(PermissionKind kind, ClipboardRead rule);

}  // namespace tavi
