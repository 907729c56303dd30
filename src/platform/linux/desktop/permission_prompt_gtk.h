#pragma once
// Answers a page's permission requests the way the other platform's engine does: by asking the
// person. A prompt names the site and the permission and offers Allow and Block, in Russian or
// English by the user-interface language. The answer holds for that site and permission for the
// rest of the run; closing the prompt without an answer blocks the request and remembers nothing.
// A request made while the main window is hidden waits until the window is shown; prompts come
// one at a time, in the order the requests came.
//
// Not asked about: clipboard read (the web-view kit grants it before this), the names of media
// devices (given to a site once it may use the microphone or the camera, as the other engine
// does) and requests of kinds this code does not know (blocked).
//
// Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/language.h"

namespace tavi::platform {

class PermissionPrompts {
public:
    PermissionPrompts(GtkWindow* main_window, UiLanguage language);
    ~PermissionPrompts();
    PermissionPrompts(const PermissionPrompts&) = delete;
    PermissionPrompts& operator=(const PermissionPrompts&) = delete;

    // Takes the request over and answers it, now or once the person has; `origin` is the
    // requesting site (scheme, host and port).
    void handle(WebKitPermissionRequest* request, const std::string& origin);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavi::platform
