#pragma once
// Which committed document is the one of the kit's own NavigateToString. The address such a
// document reports differs between runtimes (a data: address or about:blank at NavigationStarting,
// about:blank afterwards), and a page can reach about:blank by itself, so the document is told by
// the navigation id: the first new navigation with an HTML-string address that starts after the
// kit's NavigateToString is the kit's; the document is current from its ContentLoading until any
// other document's ContentLoading. Same-document navigations raise neither event and change
// nothing.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavi::platform {

class OwnHtmlDocument {
public:
    void html_requested() { ++html_requests_pending_; }
    void url_requested() { html_requests_pending_ = 0; }

    void navigation_starting(uint64_t id, std::wstring_view uri, bool redirected) {
        if (redirected || html_requests_pending_ == 0) return;
        if (uri.starts_with(L"data:") || uri == L"about:blank") {
            own_navigation_ = id;
            html_requests_pending_ = 0;
        }
    }

    void content_loading(uint64_t id, bool error_page) { showing_ = !error_page && own_navigation_ == id; }

    bool showing() const { return showing_; }

    // A new view: nothing requested, nothing shown.
    void reset() { *this = OwnHtmlDocument(); }

private:
    int html_requests_pending_ = 0;        // NavigateToString calls not yet seen starting
    std::optional<uint64_t> own_navigation_;  // the navigation of the last of them
    bool showing_ = false;
};

}  // namespace tavi::platform
