#pragma once
// Which top-level navigations failed for want of a server that answers, and at which address.
// NavigationCompleted carries the navigation's id and its COREWEBVIEW2_WEB_ERROR_STATUS but no
// address, so the address is kept from the navigation's NavigationStarting (the last one: a
// redirect keeps the id and moves the navigation on). Only navigations to web addresses are kept:
// the kit's own HTML-string documents never count as failed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavi::platform {

// What a failed navigation's status means, in words, when it means that the server could not be
// reached or did not answer as a web server does; none for the statuses that are no such failure:
// 0 (unknown: an HTTP error status, window.stop()), 14 (cancelled or replaced by a newer
// navigation), 17 and 18 (the server asks for credentials, and so answered).
inline std::optional<std::string> unreachable_server_text(int32_t status) {
    switch (status) {
        case 1: return "the server's certificate names another address";
        case 2: return "the server's certificate has expired";
        case 3: return "the client certificate contains errors";
        case 4: return "the server's certificate has been revoked";
        case 5: return "the server's certificate is not valid";
        case 6: return "the server is unreachable";
        case 7: return "the connection timed out";
        case 8: return "the server's answer was not a valid HTTP response";
        case 9: return "the connection was aborted";
        case 10: return "the connection was reset";
        case 11: return "the Internet connection was lost";
        case 12: return "cannot connect to the server";
        case 13: return "the server's host name could not be resolved";
        case 15: return "the server's redirect failed";
        case 16: return "an unexpected error occurred";
        default: return std::nullopt;
    }
}

class NavigationAddresses {
public:
    void navigation_starting(uint64_t id, std::wstring_view uri) {
        const bool web = uri.starts_with(L"http://") || uri.starts_with(L"https://") || uri.starts_with(L"HTTP://") ||
                         uri.starts_with(L"HTTPS://");
        if (!web) {
            if (last_ && last_->id == id) last_.reset();
            return;
        }
        last_ = Started{id, std::wstring(uri)};
    }

    // The address of the navigation that completed, when it is the last web navigation started;
    // an older one was replaced and ends cancelled.
    std::optional<std::wstring> completed(uint64_t id) {
        if (!last_ || last_->id != id) return std::nullopt;
        std::wstring address = std::move(last_->uri);
        last_.reset();
        return address;
    }

    // A new view: nothing started.
    void reset() { last_.reset(); }

private:
    struct Started {
        uint64_t id;
        std::wstring uri;
    };
    std::optional<Started> last_;
};

}  // namespace tavi::platform
