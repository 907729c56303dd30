#include "shell/navigation_trust.h"

#include "server/server_address.h"

namespace tavi {

void trust_committed_navigation(ViewTrust& trust, const CommittedNavigation& navigation) {
    // The HTML-string pages commit as about:blank; they are trusted by their own rule.
    if (comparable_origin(navigation.url).empty()) return;
    // The page for an unreachable address has left for a web document (its own retry among them).
    trust.showing_load_error = false;
    if (navigation.started_by != NavigationStarter::Client) return;
    trust.trusted_origin = server_origin(navigation.url);
}

}  // namespace tavi
