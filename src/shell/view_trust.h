#pragma once
// What the view shows, as the client itself decided it: the record by which the bridge tells a
// page that may use the desktop's powers from one that a link merely navigated to.
//
// Written by start-up and by the event-loop handler whenever they load content into the view;
// read by the bridge message dispatcher. Main thread only, no lock.

#include <memory>
#include <string>

namespace tavi {

struct ViewTrust {
    // The view's content is the built-in picker page, loaded as an HTML string.
    bool showing_picker = false;
    // The view's content is the built-in page for an address that could not be loaded, loaded as
    // an HTML string; it ends when a document with a web address commits.
    bool showing_load_error = false;
    // server_origin of the last address the client itself loaded (start address, Navigate, a
    // handed-over link), moved to where that navigation ended when the server redirected it;
    // empty while none was loaded.
    std::string trusted_origin;
};

using ViewTrustRef = std::shared_ptr<ViewTrust>;

}  // namespace tavi
