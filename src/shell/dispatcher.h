#pragma once
// The bridge message dispatcher: the web view's message handler. It accepts messages only from
// documents the client itself put in the view, recognises the fixed grammar of bridge messages
// byte for byte, and turns each into an AppEvent, a change of the push-to-talk state, a
// background thread or an external link. It never answers directly: answers reach the page
// later as request replies and PageEvents.
//
// Main thread only, one message at a time, as the kit calls it. It keeps no state of its own
// between messages; the update state, the push-to-talk state and the view trust are shared.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kits/app_event.h"
#include "kits/web_view_kit.h"
#include "ptt/push_to_talk_state.h"
#include "shell/view_trust.h"
#include "updater/update_state.h"
#include "updater/updater_env.h"

namespace tavi {

// Hands an address to the system browser ("open:"); open_external in the client.
using LinkOpener = std::function<void(std::string_view text)>;

// Whether this copy starts with the user's session, and the switch, which answers the state
// afterwards. Either may run the store's tools and wait for them.
struct StartAtLoginSwitch {
    std::function<bool()> query;
    std::function<bool(bool on)> set;
};

// The replies to "login:get" and "login:set:<0|1>": the state, as a JSON boolean.
inline constexpr std::string_view START_AT_LOGIN_ON_REPLY = "true";
inline constexpr std::string_view START_AT_LOGIN_OFF_REPLY = "false";

struct BridgeEnv {
    ProxyRef proxy;                                     // copied into every thread started
    UpdateStateRef update_state;
    PushToTalkStateRef push_to_talk;
    ViewTrustRef view_trust;                            // written by the event loop
    UpdaterEnv updater;                                 // the update threads' world, settings included
    std::optional<std::string> manifest_url_override;   // "--manifest-url", passed to the update threads
    LinkOpener open_link;
    StartAtLoginSwitch start_at_login;                  // none set: reported as off, never changed
};

// Whether a posted message may use the client's powers: it must come from the top-level
// document, and that document must be one of the client's own pages loaded from its HTML string
// (the picker, the page for an unreachable address) while it is showing, or a page of the server
// origin the client itself last loaded.
// Anything else (another site a link led to, a frame, an about:blank a page navigated to) is
// refused, since the view follows every in-page navigation.
bool is_trusted_sender(const ViewTrust& trust, const PostedMessage& message);

// The messages the dispatcher acts on, each an exact text or a prefix ending in ':' that a value
// follows; and the requests it answers, which arrive as "req:<id>:<request>". Read from the
// tables that dispatch them.
std::vector<std::string_view> bridge_message_patterns();
std::vector<std::string_view> bridge_request_patterns();

class BridgeDispatcher {
public:
    explicit BridgeDispatcher(BridgeEnv env);

    // The kit's message handler: refuses untrusted senders, then dispatches the body.
    void on_posted_message(const PostedMessage& message);

    // Recognises and acts on one bridge message; what does not match is dropped silently.
    void dispatch_bridge_message(std::string_view message);

private:
    // A message's pattern and what acts on the value after it (empty for an exact message).
    struct Route {
        std::string_view pattern;
        void (BridgeDispatcher::*handle)(std::string_view value);
    };
    struct RequestRoute {
        std::string_view pattern;
        void (BridgeDispatcher::*handle)(uint64_t id, std::string_view value);
    };
    static const Route ROUTES[];
    static const RequestRoute REQUEST_ROUTES[];
    friend std::vector<std::string_view> bridge_message_patterns();
    friend std::vector<std::string_view> bridge_request_patterns();

    void connect(std::string_view text);
    void show_picker(std::string_view);
    void check_update(std::string_view);
    void install_update(std::string_view);
    void desktop_ready(std::string_view);
    void set_push_to_talk(std::string_view fields);
    void open_link(std::string_view text);
    void accept(std::string_view);
    void request(std::string_view fields);
    void set_unread_count(std::string_view digits);
    void request_attention(std::string_view);
    void reply_capture_sources(uint64_t id, std::string_view);
    void reply_capture_start(uint64_t id, std::string_view);
    void query_start_at_login(uint64_t id, std::string_view);
    void switch_start_at_login(uint64_t id, std::string_view on);
    void reply_start_at_login(uint64_t id, std::optional<bool> switch_to);

    BridgeEnv env_;
};

// A kit message handler that owns a dispatcher built from `env`.
MessageHandler bridge_message_handler(BridgeEnv env);

}  // namespace tavi
