#pragma once
// Which top-level navigation is the one of the kit's own Navigate (load_url). Navigate returns no
// navigation id, and a page can start navigations of its own meanwhile, so the navigation is told
// at its NavigationStarting: the first new one after the call that the runtime reports as user
// initiated (navigations started through the API are) and that leads to the origin asked for.
// A redirect keeps the navigation id, so every redirect that follows stays the client's, wherever
// it leads. NavigateToString, or a Navigate the runtime refused, ends the wait.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavi::platform {

// Scheme, host and port of an address with "://", in ASCII lower case; otherwise the address
// without query and fragment ("about:blank").
inline std::wstring address_origin(std::wstring_view address) {
    const size_t scheme_end = address.find(L"://");
    const size_t from = scheme_end == std::wstring_view::npos ? 0 : scheme_end + 3;
    const size_t cut = address.find_first_of(scheme_end == std::wstring_view::npos ? L"?#" : L"/?#", from);
    std::wstring origin(address.substr(0, cut));
    for (wchar_t& c : origin) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return origin;
}

class ClientNavigation {
public:
    void url_requested(std::wstring_view url) { requested_origin_ = address_origin(url); }
    // NavigateToString, or a Navigate that failed: no navigation of the client's to wait for.
    void request_dropped() { requested_origin_.reset(); }

    void navigation_starting(uint64_t id, std::wstring_view uri, bool redirected, bool user_initiated) {
        if (redirected || !requested_origin_ || !user_initiated) return;
        if (address_origin(uri) != *requested_origin_) return;
        client_navigation_ = id;
        requested_origin_.reset();
    }

    bool started_by_client(uint64_t id) const { return client_navigation_ == id; }

    // A new view: nothing requested, nothing started.
    void reset() { *this = ClientNavigation(); }

private:
    std::optional<std::wstring> requested_origin_;  // the origin of a Navigate not yet seen starting
    std::optional<uint64_t> client_navigation_;     // the navigation id of the last one seen
};

}  // namespace tavi::platform
