/*
 * Feeds page messages to the bridge dispatcher and checks the results in the recorded events, the
 * shared states, the saved server file and the callbacks. dispatch() passes bare text and so tests
 * the message formats, while on_posted_message() also carries the address, frame and document
 * source that decide whether a page is heard. Updates run on threads of their own, held at a gate
 * in the fake transfer tool, so those tests wait on the proxy before they look. The state objects
 * are shared pointers, which lets a test change them after the dispatcher has been built.
 */
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "bridge/capture_replies.h"
#include "bridge/page_events.h"
#include "fakes/recording_proxy.h"
#include "fakes/temp_data_folder.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "server/server_address.h"
#include "updater/update_events.h"

namespace tavi {
namespace {

constexpr std::string_view CHAT_ORIGIN = "https://chat.example";

// A transfer tool that cannot be started, and that first waits until the test opens its gate,
// so that a check or installation stays under way for as long as the test needs. Shared with the
// update threads, which may outlive a failed test.
class GatedTransferTool {
public:
    // The flag is set under the mutex, so a thread between its check and its sleep cannot miss the
    // wake-up. The gate then stays open, and later transfers pass without waiting.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // Returns a copy made under the lock, because an update thread may be adding an address
    // meanwhile.
    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }
    // The returned function holds its own shared pointer, which keeps the tool alive for as long
    // as an update thread still has the runner.
    static TransferRunner runner(std::shared_ptr<GatedTransferTool> tool) {
        return [tool](const std::vector<std::string>& arguments,
                      const platform::OutputLimit&) -> Result<platform::ProcessOutput> {
            std::unique_lock lock(tool->mutex_);
            // Noted before the wait, so a test can see the address while the gate is still closed.
            // The last argument is taken as the address.
            tool->urls_.push_back(arguments.empty() ? "" : arguments.back());
            // The wait gives up the mutex, so open() and urls() can be called meanwhile. Whether
            // the gate opened or the time ran out, the transfer fails the same way.
            tool->opened_.wait_for(lock, std::chrono::seconds(20), [&] { return tool->open_; });  // hang guard
            return failure("program not found");
        };
    }

private:
    // Guards open_ and urls_; mutable because the const urls() locks it too.
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::vector<std::string> urls_;
};

// A recording proxy that can run a step of the test just before it records a post, on the
// posting thread: where another thread's work lands relative to a post is then up to the test.
class HookedProxy : public RecordingProxy {
public:
    void post_app_event(AppEvent event) override {
        // The hook is taken out before it runs, so it runs once and a post made from inside it, or
        // by another thread it starts, does not set it off again.
        if (std::function<void()> hook = std::exchange(before_next_post, nullptr)) hook();
        RecordingProxy::post_app_event(std::move(event));
    }
    std::function<void()> before_next_post;  // set by the test while no thread posts
};

class DispatcherTest : public ::testing::Test {
protected:
    // Starts with a key and a switch that differ from what most messages ask for, so an unwanted
    // change is visible. The dispatcher already exists at this point and sees the values through
    // the shared objects.
    DispatcherTest() {
        trust->trusted_origin = CHAT_ORIGIN;
        push_to_talk->key_name = "KeyZ";
        push_to_talk->enabled = true;
    }
    // Lets an update thread that is still at the gate go on at once instead of sitting out its 20
    // seconds.
    ~DispatcherTest() override { tool->open(); }

    // Replaces the outside world of the dispatcher: the clock stands still, sleeping returns at
    // once, and finding the executable or starting a program fails. An update can therefore run
    // through its steps but must end in an error.
    BridgeEnv env() {
        return BridgeEnv{
            .proxy = proxy,
            .update_state = update_state,
            .push_to_talk = push_to_talk,
            .view_trust = trust,
            .updater = UpdaterEnv{
                .settings = settings,
                .run_transfer_tool = GatedTransferTool::runner(tool),
                .sleep = [](std::chrono::nanoseconds) {},
                .unix_seconds = [] { return uint64_t{1700000000}; },
                .executable_path = []() -> Result<std::string> { return failure("no executable"); },
                .start_program = [](const std::string&, const std::vector<std::string>&,
                                    const std::optional<std::string>&) -> Status { return failure("no start"); }},
            .manifest_url_override = "http://127.0.0.1:9/manifest.txt",
            .open_link = [this](std::string_view text) { opened.emplace_back(text); },
            .start_at_login = StartAtLoginSwitch{.query = [this] { return login_on; },
                                                 .set =
                                                     [this](bool on) {
                                                         // The attempt is recorded before it is decided, and
                                                         // the answer is the state afterwards, not whether
                                                         // the switch succeeded.
                                                         login_switches.push_back(on);
                                                         if (!login_can_change) return login_on;
                                                         return login_on = on;
                                                     }},
        };
    }

    // Goes straight to the message parser; no sender is given, so none is checked.
    void dispatch(std::string_view message) { dispatcher.dispatch_bridge_message(message); }

    // A message from the chat page of the trusted origin.
    static PostedMessage from_chat(std::string body, std::string url = std::string(CHAT_ORIGIN) + "/room/1") {
        return {std::move(body), std::move(url), FrameKind::TopLevel, DocumentSource::Navigation};
    }
    // A message from the picker page the client loaded from its HTML string.
    static PostedMessage from_picker(std::string body) {
        // The address alone cannot identify the picker, since a page can navigate to about:blank
        // as well. The document source tells the two apart.
        return {std::move(body), "about:blank", FrameKind::TopLevel, DocumentSource::HtmlString};
    }

    bool busy() {
        // Update threads change the flag under this mutex, so the test has to take it too.
        std::lock_guard lock(update_state->mutex);
        return update_state->busy;
    }

    TempDataFolder folder;
    const Settings settings{"https://msk.tavi.example", "tavi.example", "192.0.2.10"};
    std::shared_ptr<HookedProxy> proxy = std::make_shared<HookedProxy>();
    UpdateStateRef update_state = std::make_shared<UpdateState>();
    PushToTalkStateRef push_to_talk = std::make_shared<PushToTalkState>();
    ViewTrustRef trust = std::make_shared<ViewTrust>();
    std::shared_ptr<GatedTransferTool> tool = std::make_shared<GatedTransferTool>();
    std::vector<std::string> opened;
    bool login_on = false;
    bool login_can_change = true;  // false: like a copy whose entry cannot be written
    std::vector<bool> login_switches;
    // Has to stay the last member: env() reads the members above it, and members are initialised
    // in the order they are declared.
    BridgeDispatcher dispatcher{env()};
};

std::string saved_server_file() {
    auto content = platform::read_file(platform::join_path(client_folders().data, "server_url.txt"));
    // A missing file gets a text of its own, so it cannot be confused with an empty one.
    return content ? *content : "<none>";
}

TEST_F(DispatcherTest, MisspeltPaddedOrWronglyCasedMessagesChangeNothing) {
    // An accepted hotkey message moves the counter by one, so comparing it also catches a message
    // that set the same values again.
    const uint32_t counter = push_to_talk->change_counter;
    for (const char* message : {"server:pick ",
                                "SERVER:PICK",
                                " server:pick",
                                "server:pick\n",
                                "update:check ",
                                "Update:check",
                                "update:install ",
                                "desktop:ready ",
                                "DESKTOP:READY",
                                "Connect:https://other.example",
                                " connect:https://other.example",
                                "HOTKEY:PTT:1:KeyB",
                                "hotkey:ptt1:KeyB",
                                "OPEN:https://other.example",
                                " open:https://other.example",
                                "cap:stop ",
                                "CAP:PREFS",
                                "req :1:cap:list",
                                "REQ:1:cap:list",
                                "",
                                "server",
                                "cap:stop",
                                "cap:prefs"}) {
        dispatch(message);
    }
    // The only asynchronous answer would be a capture reply; one sentinel request flushes them.
    dispatch("req:99:cap:list");
    ASSERT_TRUE(proxy->wait_for(1));
    EXPECT_EQ(proxy->scripts(), std::vector{request_reply_script(99, CAPTURE_SOURCES_REPLY)});
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(saved_server_file(), "<none>");
    EXPECT_FALSE(busy());
    EXPECT_EQ(push_to_talk->change_counter, counter);
    EXPECT_EQ(push_to_talk->key_name, "KeyZ");
    EXPECT_TRUE(tool->urls().empty());
}

TEST_F(DispatcherTest, ConnectSavesTheOriginAndNavigatesToTheWholeAddress) {
    // White space on both sides, a trailing slash and a capital letter in one address: the first
    // two are removed, while the capital survives in both the saved origin and the opened address.
    dispatch("connect:  https://Other.example:8443/room/5?x=1/ ");
    EXPECT_EQ(saved_server_file(), "https://Other.example:8443");
    const auto events = proxy->events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Navigate>(events[0]));
    EXPECT_EQ(std::get<Navigate>(events[0]).url, "https://Other.example:8443/room/5?x=1");
}

TEST_F(DispatcherTest, ConnectWithAnAddressThatDoesNotResolveWritesAndPostsNothing) {
    // One message for each reason to fail: no address, a foreign scheme, no scheme, an invite
    // without a code, and a connect link whose inner address is unusable.
    for (const char* message : {"connect:", "connect:ftp://files.example", "connect:chat.example",
                                "connect:tavi://invite/", "connect:tavi://connect?url=ftp://x.example"}) {
        dispatch(message);
    }
    EXPECT_TRUE(proxy->events().empty());
    // An empty folder shows that not even an empty server file was created.
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(DispatcherTest, ServerPickPostsShowPicker) {
    dispatch("server:pick");
    const auto events = proxy->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ShowPicker>(events[0]));
}

// Only the prefix is cut off. The rest is neither trimmed nor checked, and an empty rest is handed
// over as well, so open_link must cope with any text.
TEST_F(DispatcherTest, OpenHandsTheRestOfTheMessageToTheOpenerUntouched) {
    dispatch("open:https://example.org/a");
    dispatch("open:");
    dispatch("open: javascript:alert(1)");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a", "", " javascript:alert(1)"}));
    EXPECT_TRUE(proxy->events().empty());
}

TEST_F(DispatcherTest, TwoQuickUpdateChecksStartOneCheck) {
    dispatch("update:check");
    dispatch("update:check");
    // The first event arrives while the check is still held at the gate, which is what makes the
    // busy flag below reliable to read.
    ASSERT_TRUE(proxy->wait_for(1));
    EXPECT_TRUE(busy());
    tool->open();
    // "checking", then the failure of the one check.
    ASSERT_TRUE(proxy->wait_for(2));
    const auto scripts = proxy->scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], page_event_script(page_event::checking()));
    EXPECT_NE(scripts[1].find(R"({"type":"error")"), std::string::npos) << scripts[1];
    // The flag must be clear by the time the failure can be seen, or a page that asks again on
    // that event would be ignored as busy.
    EXPECT_FALSE(busy());
    // The manifest override reached the check.
    EXPECT_EQ(tool->urls().front().substr(0, 31), "http://127.0.0.1:9/manifest.txt");
}

TEST_F(DispatcherTest, UpdateInstallIsIgnoredWhileBusyAndOtherwiseRunsOneInstallation) {
    // Set without the lock, which is fine only because no update thread has been started yet.
    update_state->busy = true;
    dispatch("update:install");
    EXPECT_TRUE(proxy->events().empty());

    update_state->busy = false;
    dispatch("update:install");
    // Installation and check share one busy flag, so both messages are dropped. The flag has to be
    // taken before the first dispatch returns; taken later on the thread, it would let one of
    // these start a second run.
    dispatch("update:install");
    dispatch("update:check");
    ASSERT_TRUE(proxy->wait_for(1));
    EXPECT_TRUE(busy());
    tool->open();
    ASSERT_TRUE(proxy->wait_for(2));
    const auto scripts = proxy->scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], page_event_script(page_event::updating()));
    EXPECT_NE(scripts[1].find(R"("showBar":true)"), std::string::npos) << scripts[1];
    EXPECT_FALSE(busy());
}

TEST_F(DispatcherTest, DesktopReadyRedeliversTheLastUpdateEventEveryTimeAndTheDeepLinkOnce) {
    const std::string available = page_event::update_available("0.6.0", "0.5.0", "london");
    update_state->last_update_event = available;
    update_state->pending_deep_link = PendingDeepLink{"c0de", std::nullopt};

    dispatch("desktop:ready");
    // The update event goes first and the link second. The code the link does not have is sent as
    // an empty text.
    EXPECT_EQ(proxy->scripts(),
              (std::vector{page_event_script(available), page_event_script(page_event::deep_link("c0de", ""))}));
    dispatch("desktop:ready");
    dispatch("desktop:ready");
    // Two events for the first message and one for each of the others: 2 + 1 + 1 = 4. The link is
    // used up when it is sent, while the update event stays stored, so a page that loads again
    // still learns of it.
    EXPECT_EQ(proxy->scripts().size(), 4u);
    EXPECT_EQ(proxy->scripts()[2], page_event_script(available));
    EXPECT_EQ(proxy->scripts()[3], page_event_script(available));
    EXPECT_EQ(update_state->last_update_event, available);
    EXPECT_FALSE(update_state->pending_deep_link.has_value());
}

TEST_F(DispatcherTest, DesktopReadyNeverLeavesTheRedeliveredOlderEventAfterANewerOne) {
    update_state->last_update_event = page_event::checking();
    // Just as desktop:ready posts its copy of "checking", the update thread finishes and sends
    // "up_to_date". The thread is given a second to get in ahead of that post; where the copy is
    // posted under the lock it cannot, and it sends once the lock is free.
    std::future<void> update_thread;
    proxy->before_next_post = [&] {
        // The future lives outside the hook. One from std::async waits for its thread when
        // destroyed, and that thread may need the lock held by the very thread running the hook,
        // so a local future would deadlock.
        update_thread =
            std::async(std::launch::async, [&] { send_update_event(*proxy, *update_state, page_event::up_to_date()); });
        (void)update_thread.wait_for(std::chrono::seconds(1));
    };
    dispatch("desktop:ready");
    // Shows that the hook ran at all, meaning that desktop:ready did post the stored event.
    ASSERT_TRUE(update_thread.valid());
    ASSERT_EQ(update_thread.wait_for(std::chrono::seconds(20)), std::future_status::ready);  // hang guard
    EXPECT_EQ(proxy->scripts(),
              (std::vector{page_event_script(page_event::checking()), page_event_script(page_event::up_to_date())}));
    EXPECT_EQ(update_state->last_update_event, page_event::up_to_date());
}

TEST_F(DispatcherTest, DesktopReadyWithNothingStoredPostsNothing) {
    // A pending link with neither code: there is nothing to tell the page, but the entry is still
    // cleared.
    update_state->pending_deep_link = PendingDeepLink{};
    dispatch("desktop:ready");
    EXPECT_TRUE(proxy->events().empty());
    EXPECT_FALSE(update_state->pending_deep_link.has_value());
}

TEST_F(DispatcherTest, HotkeyMessagesSetTheSwitchAndTheTrimmedKey) {
    struct Case {
        std::string message;
        bool enabled;
        std::string key;
        bool changed;
    };
    // The text between "hotkey:ptt:" and the next colon is the switch, and only an exact "1" means
    // on; "01", "true" and an empty text mean off. What follows that colon is the key, so a
    // further colon belongs to it and "1:Key:B" gives Key:B. The key is trimmed of Unicode white
    // space too.
    const Case cases[] = {
        {"hotkey:ptt:1:KeyB", true, "KeyB", true},
        {"hotkey:ptt:1", true, "KeyZ", false},  // no second ":": ignored, state as it was
        {"hotkey:ptt:yes:KeyB", false, "KeyB", true},
        {"hotkey:ptt:0:KeyB", false, "KeyB", true},
        {"hotkey:ptt:01:KeyB", false, "KeyB", true},
        {"hotkey:ptt:true:KeyB", false, "KeyB", true},
        {"hotkey:ptt::KeyB", false, "KeyB", true},
        {"hotkey:ptt:1: KeyB ", true, "KeyB", true},
        {"hotkey:ptt:1:\xC2\xA0KeyB\xE3\x80\x80", true, "KeyB", true},  // Unicode white space
        {"hotkey:ptt:1:", false, "", true},
        {"hotkey:ptt:1: ", true, "", true},  // enabled, but no key name ever reads as pressed
        {"hotkey:ptt:1:Key:B", true, "Key:B", true},
        {"hotkey:ptt:", true, "KeyZ", false},
    };
    for (const auto& c : cases) {
        // Reset for each case, so a message that is ignored is seen to leave exactly these values.
        push_to_talk->enabled = true;
        push_to_talk->key_name = "KeyZ";
        // The counter is not reset between cases, so the difference is what counts: one for an
        // accepted message, zero for an ignored one.
        const uint32_t before = push_to_talk->change_counter;
        dispatch(c.message);
        EXPECT_EQ(push_to_talk->enabled, c.enabled) << c.message;
        EXPECT_EQ(push_to_talk->key_name, c.key) << c.message;
        EXPECT_EQ(push_to_talk->change_counter - before, c.changed ? 1u : 0u) << c.message;
    }
    EXPECT_TRUE(proxy->events().empty());
}

TEST_F(DispatcherTest, RequestsAreAnsweredOnlyForAValidIdAndAKnownRequest) {
    // The largest 64-bit id, which must be answered; one more, ending in 616, is dropped rather
    // than wrapped to 0 or cut down. A plus sign and leading zeros are accepted, and the reply
    // carries the number itself: "+8" is answered as 8 and "009" as 9. For cap:start the closing
    // colon is required, but what follows it is not checked.
    const std::string max = "18446744073709551615";
    for (const std::string& message : std::vector<std::string>{
             "req:7:cap:list", "req:+8:cap:list", "req:009:cap:list", "req:" + max + ":cap:list",
             "req:5:cap:start:display:0:1280:720:30:0", "req:6:cap:start:", "req:4:cap:start::::",
          // no answer:
             "req:-7:cap:list", "req::cap:list", "req:+:cap:list", "req:-:cap:list", "req:7x:cap:list",
             "req: 7:cap:list", "req:18446744073709551616:cap:list", "req:99999999999999999999:cap:list",
             "req:3:cap:lists", "req:3:cap:stop", "req:3:cap:start", "req:3:CAP:LIST", "req:3:", "req:3", "req:"}) {
        dispatch(message);
    }
    const std::vector<std::string> expected{
        request_reply_script(7, CAPTURE_SOURCES_REPLY), request_reply_script(8, CAPTURE_SOURCES_REPLY),
        request_reply_script(9, CAPTURE_SOURCES_REPLY), request_reply_script(UINT64_MAX, CAPTURE_SOURCES_REPLY),
        request_reply_script(5, CAPTURE_START_REPLY),   request_reply_script(6, CAPTURE_START_REPLY),
        request_reply_script(4, CAPTURE_START_REPLY),
    };
    ASSERT_TRUE(proxy->wait_for(expected.size()));
    EXPECT_EQ(proxy->scripts(), expected);  // posted as asked, in the order asked
}

TEST_F(DispatcherTest, OnlyTheClientsOwnPagesAndTheTrustedOriginAreHeard) {
    struct Case {
        const char* what;
        bool showing_picker;
        PostedMessage message;
        bool heard;
        bool showing_load_error = false;
    };
    const auto nested = [](PostedMessage m) {
        m.frame = FrameKind::Nested;
        return m;
    };
    const Case cases[] = {
        {"picker page", true, from_picker("server:pick"), true},
        {"chat page", false, from_chat("server:pick"), true},
        {"chat page, other letter case and default port", false, from_chat("server:pick", "HTTPS://Chat.Example:443/x"),
         true},
        {"chat page while the picker is being shown", true, from_chat("server:pick"), true},
        {"HTML-string document while no picker is shown", false, from_picker("server:pick"), false},
        {"about:blank the chat page navigated to", true, from_chat("server:pick", "about:blank"), false},
        {"another site a link led to", false, from_chat("server:pick", "https://evil.example/"), false},
        {"a host that only begins like the trusted one", false,
         from_chat("server:pick", "https://chat.example.evil.example/"), false},
        {"the trusted host under another scheme", false, from_chat("server:pick", "http://chat.example/"), false},
        {"the trusted host on another port", false, from_chat("server:pick", "https://chat.example:8443/"), false},
        {"a frame inside the chat page", false, nested(from_chat("server:pick")), false},
        {"a frame inside the picker page", true, nested(from_picker("server:pick")), false},
        {"the page for an unreachable address", false, from_picker("server:pick"), true, true},
        {"a frame inside the page for an unreachable address", false, nested(from_picker("server:pick")), false, true},
        {"about:blank a page navigated to while that page is shown", false, from_chat("server:pick", "about:blank"),
         false, true},
    };
    for (const auto& c : cases) {
        trust->showing_picker = c.showing_picker;
        trust->showing_load_error = c.showing_load_error;
        // The events pile up over the cases. A heard server:pick adds exactly one, so the
        // difference tells whether this page was heard.
        const size_t before = proxy->events().size();
        dispatcher.on_posted_message(c.message);
        EXPECT_EQ(proxy->events().size() - before, c.heard ? 1u : 0u) << c.what;
    }
}

TEST_F(DispatcherTest, NoTrustedOriginMeansNoPageIsHeardButThePicker) {
    trust->trusted_origin.clear();
    dispatcher.on_posted_message(from_chat("server:pick", "about:blank"));
    // With no trusted origin, a page without an address has an equally empty one. The two must not
    // count as a match.
    dispatcher.on_posted_message(from_chat("server:pick", ""));
    dispatcher.on_posted_message(from_chat("server:pick", "https://chat.example/"));
    EXPECT_TRUE(proxy->events().empty());
    trust->showing_picker = true;
    dispatcher.on_posted_message(from_picker("server:pick"));
    EXPECT_EQ(proxy->events().size(), 1u);
}

TEST_F(DispatcherTest, ConnectMovesTheTrustedOriginWithTheNavigationItPosts) {
    trust->showing_picker = true;
    dispatcher.on_posted_message(from_picker("connect:https://new.example/room/"));
    const auto events = proxy->events();
    ASSERT_EQ(events.size(), 1u);
    const std::string url = std::get<Navigate>(events[0]).url;
    // The trailing slash is gone, but the path stays.
    EXPECT_EQ(url, "https://new.example/room");

    // What the event loop does with that Navigate before it loads the address.
    trust->showing_picker = false;
    trust->trusted_origin = server_origin(url);

    dispatcher.on_posted_message(from_chat("server:pick", "https://new.example/room"));
    // Trust moves and does not add up: once the new origin is set, the old server's page is a
    // foreign one.
    dispatcher.on_posted_message(from_chat("server:pick"));   // the previous server
    dispatcher.on_posted_message(from_picker("server:pick"));  // the picker is gone
    // One event from connect and one from the new server's page. Posting ShowPicker does not by
    // itself mark the picker as shown, which is why the picker message after it is not heard.
    EXPECT_EQ(proxy->events().size(), 2u);
}

TEST_F(DispatcherTest, UnreadCountsOfOneToFourDigitsArePostedAndEverythingElseDropped) {
    struct Case {
        const char* message;
        std::optional<uint32_t> count;
    };
    // Only one to four ASCII digits count. Leading zeros are allowed, so "0042" gives 42, and 0 is
    // posted like any other count. A longer number such as 10000 is dropped, not lowered to 9999,
    // and signs, spaces, fractions and digits of other scripts are refused.
    const Case cases[] = {
        {"unread:0", 0u},     {"unread:7", 7u},  {"unread:9999", 9999u}, {"unread:0042", 42u},
        {"unread:10000", {}}, {"unread:", {}},   {"unread:-1", {}},      {"unread:+5", {}},
        {"unread:5 ", {}},    {"unread: 5", {}}, {"unread:1.5", {}},     {"unread:1e3", {}},
        {"unread:NaN", {}},   {"UNREAD:5", {}},  {"unread5", {}},        {"unread:٣", {}},
    };
    for (const auto& c : cases) {
        const size_t before = proxy->events().size();
        dispatch(c.message);
        const auto events = proxy->events();
        if (!c.count) {
            // No waiting is needed before this check, as the count is posted within the dispatch
            // call itself.
            EXPECT_EQ(events.size(), before) << c.message;
            continue;
        }
        ASSERT_EQ(events.size(), before + 1) << c.message;
        ASSERT_TRUE(std::holds_alternative<SetUnreadCount>(events.back())) << c.message;
        EXPECT_EQ(std::get<SetUnreadCount>(events.back()).count, *c.count) << c.message;
    }
}

TEST_F(DispatcherTest, OnlyTheWholeAttentionMessageAsksForAttention) {
    for (const char* message : {"attention ", "Attention", "attention:1", " attention", "attention"}) dispatch(message);
    const auto events = proxy->events();
    // Five messages but one event: the word has to match whole, with no space, argument or other
    // letter case.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RequestAttention>(events[0]));
}

// The answers are posted within the call, so the test reads them without waiting. Only "0" and "1"
// are accepted as the new state; unlike the hotkey switch, another value is not taken as off but
// ignored. Without a valid request id there is nothing to answer to, and the switch stays
// untouched.
TEST_F(DispatcherTest, StartAtLoginRequestsAnswerTheStateAfterwards) {
    dispatch("req:1:login:get");
    dispatch("req:2:login:set:1");
    dispatch("req:3:login:get");
    dispatch("req:4:login:set:0");
    // Neither answered nor switched:
    for (const char* message : {"req:5:login:set:2", "req:5:login:set:", "req:5:login:set:10", "req:5:login:set:true",
                                "req:5:login:get ", "req:5:LOGIN:GET", "req:x:login:get", "login:get", "login:set:1"}) {
        dispatch(message);
    }
    // Two entries for two accepted set requests: asking for the state does not switch anything.
    EXPECT_EQ(login_switches, (std::vector<bool>{true, false}));
    EXPECT_EQ(proxy->scripts(), (std::vector{request_reply_script(1, "false"), request_reply_script(2, "true"),
                                             request_reply_script(3, "true"), request_reply_script(4, "false")}));

    // Where the entry cannot be written the answer is the unchanged state.
    login_can_change = false;
    dispatch("req:6:login:set:1");
    // Asked for on, answered with off: the page learns what is really in force and not what it
    // wanted.
    EXPECT_EQ(proxy->scripts().back(), request_reply_script(6, "false"));
    EXPECT_FALSE(login_on);
}

TEST_F(DispatcherTest, TheUnreadAttentionAndLoginMessagesOfAForeignPageOrAFrameChangeNothing) {
    const auto nested = [](PostedMessage m) {
        m.frame = FrameKind::Nested;
        return m;
    };
    // Each message comes from four senders that must not be heard: another site, the trusted host
    // under http, a frame inside the chat page and an HTML-string document with no picker shown.
    // The login requests matter most, as they would change a setting outside the client.
    for (const char* body : {"unread:5", "attention", "req:1:login:get", "req:2:login:set:1"}) {
        dispatcher.on_posted_message(from_chat(body, "https://evil.example/"));
        dispatcher.on_posted_message(from_chat(body, "http://chat.example/"));
        dispatcher.on_posted_message(nested(from_chat(body)));
        dispatcher.on_posted_message(from_picker(body));  // an HTML-string document while no picker shows
    }
    EXPECT_TRUE(proxy->events().empty());
    EXPECT_TRUE(login_switches.empty());
    EXPECT_FALSE(login_on);

    // The same from the chat page itself is heard.
    dispatcher.on_posted_message(from_chat("req:2:login:set:1"));
    // Proves that the sender was the reason for the silence above; with a misspelt message the
    // earlier checks would pass for the wrong reason.
    EXPECT_EQ(login_switches, std::vector<bool>{true});
}

}  // namespace
}  // namespace tavi
