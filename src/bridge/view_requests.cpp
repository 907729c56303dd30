/*
 * Passes new-window addresses on unchanged, and grants a permission only when both its kind and
 * the view's rule call for it.
 */
#include "bridge/view_requests.h"

#include "bridge/external_links.h"

namespace tavi {

void handle_new_window_request(const std::string& url) { open_external(url); }

PermissionAnswer answer_permission_request(PermissionKind kind, ClipboardRead rule) {
    if (kind == PermissionKind::ClipboardRead && rule == ClipboardRead::GrantAutomatically) {
        return PermissionAnswer::Grant;
    }
    return PermissionAnswer::LeaveToEngine;
}

}  // namespace tavi
