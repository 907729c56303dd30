#pragma once
// Keeps the view trust on the server the client chose when that server redirects the client's
// own navigation (http to https, or to another host it owns): the trusted origin follows a
// navigation that the client started to where it committed, and never follows one a page
// started. A web document that commits also ends the page for an unreachable address. Main
// thread only, as the kit reports commits.

#include "kits/web_view_kit.h"
#include "shell/view_trust.h"

namespace tavi {

void trust_committed_navigation(ViewTrust& trust, const CommittedNavigation& navigation);

}  // namespace tavi
