#include "shell/navigation_trust.h"

#include "host/server_address.h"

namespace tavi {

void trust_committed_navigation(ViewTrust& trust, const CommittedNavigation& navigation) {
    if (navigation.started_by != NavigationStarter::Client) return;
    // The HTML-string picker commits as about:blank; it is trusted by its own rule.
    if (comparable_origin(navigation.url).empty()) return;
    trust.trusted_origin = server_origin(navigation.url);
}

}  // namespace tavi
