/*
 * Checks how the event loop handler reacts to window closes, tray state, links, failed loads,
 * unread counts and attention requests, without a real window, view or tray. The tests call the
 * handler's callbacks directly, in the order a loop would, then read the result from call lists in
 * the fakes, state files in a temporary data folder and the state objects shared with the handler.
 * The tray icon is created in on_loop_started, so tests that depend on it call that first. Unread
 * counts take two steps: events deliver them, and on_events_handled draws them.
 */
#include "shell/event_loop_handler.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/page_events.h"
#include "fakes/fake_desktop_kits.h"
#include "fakes/fake_main_window.h"
#include "fakes/recording_proxy.h"
#include "fakes/temp_data_folder.h"
#include "instance/single_instance.h"
#include "platform/files.h"
#include "server/server_address.h"
#include "state/state_file.h"
#include "tray/app_picture.h"
#include "tray/badge.h"

namespace tavi {
namespace {

const Settings SETTINGS{
    .default_server_url = "https://default.example", .mirror_host = "m.example", .primary_address = "192.0.2.1"};
// Goes both into the instance file and into the handler's state, so the handler can recognise the
// file as its own before removing it.
constexpr std::string_view TOKEN = "0123456789abcdef0123456789abcdef";
const std::string DEEP_LINK_SCRIPT = page_event_script(page_event::deep_link("abc", ""));

// A handler over fakes: a real data folder, a window at 1280 x 800, a view, a proxy that records,
// a push-to-talk state without a monitor thread, and instance.txt holding this run's token.
class LoopFixture : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so tests can use the handler
    // without checking that it was built.
    void SetUp() override {
        ASSERT_TRUE(write_state_file(INSTANCE_FILE, "5000 " + std::string(TOKEN) + "\n"));
        auto window_owner = std::make_unique<FakeMainWindow>();
        auto view_owner = std::make_unique<FakeWebView>();
        // The raw pointers are taken before the owners move into the handler. They stay valid as
        // long as the handler does, and must not be deleted here.
        window = window_owner.get();
        view = view_owner.get();
        // Built here and not in the constructor, so that a derived fixture can still change
        // started_hidden first. The end_process callback just records the code, which lets a test
        // go on and look at the state after a quit.
        handler.emplace(
            LoopState{
                .proxy = proxy,
                .window = std::move(window_owner),
                .view = std::move(view_owner),
                .tray_icon = nullptr,
                .instance_token = std::string(TOKEN),
                .update_state = update_state,
                .push_to_talk = PushToTalkGuard(push_to_talk),
                .placement = {},
                .view_trust = trust,
            },
            LoopServices{
                .loop = loop,
                .tray_kit = &tray_kit,
                .ui_language = platform::UiLanguage::English,
                .settings = SETTINGS,
                .end_process = [this](int code) { ended_with = code; },
                .started_hidden = started_hidden,
            });
    }

    bool instance_file_exists() { return read_state_file(INSTANCE_FILE).has_value(); }

    bool started_hidden = false;  // set by a derived fixture before SetUp
    TempDataFolder data;
    std::shared_ptr<RecordingProxy> proxy = std::make_shared<RecordingProxy>();
    UpdateStateRef update_state = std::make_shared<UpdateState>();
    PushToTalkStateRef push_to_talk = std::make_shared<PushToTalkState>();
    ViewTrustRef trust = std::make_shared<ViewTrust>();
    FakeEventLoop loop;
    FakeTrayKit tray_kit;
    FakeMainWindow* window = nullptr;
    FakeWebView* view = nullptr;
    std::optional<int> ended_with;
    // Declared last and so destroyed first, while the loop, the tray kit and the data folder it
    // works with still exist.
    std::optional<EventLoopHandler> handler;
};

// With the icon shown, a close is only a hide: the loop gets no exit code, and the instance file
// and push-to-talk stay as they are because the run goes on.
TEST_F(LoopFixture, CloseWithATrayIconHidesTheWindowAndKeepsRunning) {
    handler->on_loop_started();
    ASSERT_EQ(*tray_kit.icons_alive, 1);
    handler->on_close_requested();

    EXPECT_EQ(window->calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(loop.exit_code);
    // The placement is written at the hide already, not just at the end of the run. The position
    // 100, 100 is the fake window's own default.
    EXPECT_EQ(read_state_file("window.txt"), "x=100\ny=100\nw=1280\nh=800\nmaximized=0\n");
    EXPECT_TRUE(instance_file_exists());
    EXPECT_FALSE(push_to_talk->stop);

    // A tray click brings the same page back, unchanged.
    handler->on_app_event(ShowWindow{});
    // The call list accumulates, so the earlier hide is still in it. An empty list on the view
    // shows that nothing was reloaded.
    EXPECT_EQ(window->calls, (std::vector<std::string>{"hide", "show", "focus"}));
    EXPECT_TRUE(view->calls.empty());
}

// A tray host that is not there yet, or has gone: nothing would bring a hidden window back.
TEST_F(LoopFixture, CloseFollowsWhetherTheTrayIconIsShownAtThatMoment) {
    *tray_kit.icons_shown = false;
    handler->on_loop_started();
    // Alive and shown are separate: the icon object exists although no tray host displays it. The
    // handler keeps it, so it can serve once a host appears.
    ASSERT_EQ(*tray_kit.icons_alive, 1);
    *tray_kit.icons_shown = true;  // a tray host appeared
    handler->on_close_requested();
    EXPECT_EQ(window->calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(loop.exit_code);

    handler->on_app_event(ShowWindow{});
    *tray_kit.icons_shown = false;  // and went away again
    // The same handler hid the window on the previous close and now shuts down, so the decision
    // cannot be one remembered from the start of the loop.
    handler->on_close_requested();
    EXPECT_EQ(loop.exit_code, 0);
    EXPECT_FALSE(instance_file_exists());
}

TEST_F(LoopFixture, CloseWithoutATrayIconShutsTheClientDown) {
    // Makes creating the icon fail, which leaves the handler running without one.
    tray_kit.error = "no tray";
    handler->on_loop_started();
    handler->on_close_requested();

    EXPECT_EQ(loop.exit_code, 0);
    EXPECT_FALSE(ended_with) << "a close winds down through the loop's end event";
    EXPECT_TRUE(window->calls.empty());
    EXPECT_TRUE(read_state_file("window.txt").has_value());
    EXPECT_FALSE(instance_file_exists());
    EXPECT_TRUE(push_to_talk->stop);

    // The end event follows a close that has already wound things down, and must leave the saved
    // placement in place.
    handler->on_loop_ended();
    EXPECT_TRUE(read_state_file("window.txt").has_value());
}

TEST_F(LoopFixture, QuitSavesStopsRemovesTheIconAndEndsTheProcessAtOnce) {
    handler->on_loop_started();
    // Moved without a call to on_window_moved, so the saved x=300 and y=200 show that a quit reads
    // the window afresh and does not rely on the last captured event.
    window->position = {300, 200};
    handler->on_app_event(Quit{});

    EXPECT_EQ(ended_with, 0);
    EXPECT_EQ(loop.exit_code, 0);
    // The handler itself is still alive in the fixture, so the icon was dropped by the quit and
    // not by a destructor. A process ended at once may not get to run destructors.
    EXPECT_EQ(*tray_kit.icons_alive, 0);
    EXPECT_EQ(read_state_file("window.txt"), "x=300\ny=200\nw=1280\nh=800\nmaximized=0\n");
    EXPECT_FALSE(instance_file_exists());
    EXPECT_TRUE(push_to_talk->stop);
}

TEST_F(LoopFixture, TheLoopsEndAfterAQuitWindsNothingDownAgain) {
    handler->on_loop_started();
    handler->on_app_event(Quit{});
    // Deleting the file makes a second save visible: if the end event wound down again, window.txt
    // would be back.
    ASSERT_TRUE(platform::remove_file(state_file_path("window.txt")));
    handler->on_loop_ended();
    EXPECT_FALSE(read_state_file("window.txt").has_value()) << "the placement is saved once";
}

TEST_F(LoopFixture, TheLoopsEndSavesStopsAndLeavesAnotherRunsInstanceFile) {
    handler->on_loop_started();
    // Stands for a later run that has taken over the file. Its token differs from the one this
    // handler holds, so the file must survive; removing it would cut off the other run.
    ASSERT_TRUE(write_state_file(INSTANCE_FILE, "6000 ffffffffffffffffffffffffffffffff\n"));
    handler->on_window_moved();
    handler->on_loop_ended();

    EXPECT_EQ(*tray_kit.icons_alive, 0);
    EXPECT_TRUE(push_to_talk->stop);
    EXPECT_TRUE(read_state_file("window.txt").has_value());
    EXPECT_EQ(read_state_file(INSTANCE_FILE), "6000 ffffffffffffffffffffffffffffffff\n");
}

// The window is both hidden and minimised, so both steps are needed. For a window that is not
// minimised, the other tests expect show and focus with no restore between them.
TEST_F(LoopFixture, ShowWindowRestoresAMinimisedWindowBeforeFocusingIt) {
    window->minimized = true;
    window->visible = false;
    handler->on_app_event(ShowWindow{});
    EXPECT_EQ(window->calls, (std::vector<std::string>{"show", "restore", "focus"}));
}

TEST_F(LoopFixture, HandedOverLinksNavigateOrReachTheChatPage) {
    struct Case {
        const char* name;
        bool showing_picker;
        std::string link;
        std::vector<std::string> view_calls;
        std::vector<std::string> page_events;
        bool showing_picker_after;
    };
    // The same invite link takes two routes. On the chat page it becomes a script, so the page is
    // not reloaded; on the picker there is no chat page to receive it, so the default server is
    // loaded with the code in the query, as /?invite=abc. The cases share one handler, and what
    // one loads carries over into the next.
    const Case cases[] = {
        {"invite link on the chat page: deep link, no reload",
         false,
         "tavi://invite/abc",
         {},
         {DEEP_LINK_SCRIPT},
         false},
        {"invite link on the picker: navigates",
         true,
         "tavi://invite/abc",
         {"load_url https://default.example/?invite=abc"},
         {},
         false},
        {"web link without codes on the chat page: full reload",
         false,
         "https://chat.example/room",
         {"load_url https://chat.example/room"},
         {},
         false},
        {"a link that resolves to nothing: nothing more", true, "tavi://unknown/x", {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->calls.clear();
        trust->showing_picker = c.showing_picker;
        // The proxy keeps the scripts of earlier cases, so each case compares just those posted
        // after this index.
        const size_t posted_before = proxy->scripts().size();

        handler->on_app_event(ShowWindow{c.link});

        EXPECT_EQ(view->calls, c.view_calls);
        const auto scripts = proxy->scripts();
        EXPECT_EQ(std::vector<std::string>(scripts.begin() + static_cast<long>(posted_before), scripts.end()),
                  c.page_events);
        EXPECT_EQ(trust->showing_picker, c.showing_picker_after);
    }
    // The pending link is shared state guarded by this mutex. The invite is still pending after
    // the two later links that carry no code, so those do not wipe it.
    std::lock_guard lock(update_state->mutex);
    ASSERT_TRUE(update_state->pending_deep_link);
    EXPECT_EQ(update_state->pending_deep_link->invite, "abc");
    EXPECT_FALSE(update_state->pending_deep_link->add);
}

// Any web page can send a tavi://connect link; followed at once, it moved the client to any
// server and gave that server every bridge power.
TEST_F(LoopFixture, AConnectLinkToAnotherServerShowsThePickerPrefilledAndOneToTheCurrentServerNavigates) {
    struct Case {
        const char* what;
        std::string trusted_before;
        std::string link;
        std::vector<std::string> view_calls;
        std::string prefill;  // in the picker's address field, when it is shown
    };
    const Case cases[] = {
        {"another server",
         "https://chat.example",
         "tavi://connect?url=https://evil.example/x",
         {"load_html"},
         "https://evil.example/x"},
        {"the current host on another scheme",
         "https://chat.example",
         "tavi://connect?url=http://chat.example",
         {"load_html"},
         "http://chat.example"},
        {"the current server",
         "https://chat.example",
         "TAVI://Connect?url=https://CHAT.example:443/room/",
         {"load_url https://CHAT.example:443/room"},
         ""},
        {"nothing loaded yet: the default server is the current one",
         "",
         "tavi://connect?url=https://default.example/x",
         {"load_url https://default.example/x"},
         ""},
        {"nothing loaded yet, another server",
         "",
         "tavi://connect?url=https://evil.example",
         {"load_html"},
         "https://evil.example"},
        {"a connect link that resolves to nothing", "https://chat.example", "tavi://connect?url=ftp://x", {}, ""},
        {"a web link still opens as before",
         "https://chat.example",
         "https://other.example/room",
         {"load_url https://other.example/room"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->calls.clear();
        // Cleared so that a prefill left by an earlier case cannot satisfy the search below.
        view->last_html.clear();
        trust->showing_picker = false;
        // Set afresh for each case, because a case that navigates changes the trusted origin.
        trust->trusted_origin = c.trusted_before;

        handler->on_app_event(ShowWindow{c.link});

        EXPECT_EQ(view->calls, c.view_calls);
        // An empty prefill marks the cases that must not show the picker; for them the call list
        // is the whole check.
        if (!c.prefill.empty()) {
            EXPECT_TRUE(trust->showing_picker);
            EXPECT_EQ(trust->trusted_origin, c.trusted_before) << "the other server is not trusted before the click";
            // Both quotes are part of the search, so the whole field value has to match, not just
            // its beginning.
            EXPECT_NE(view->last_html.find("value=\"" + c.prefill + "\""), std::string::npos);
        }
    }
    EXPECT_FALSE(read_state_file("server_url.txt")) << "nothing is saved before the person confirms";
}

TEST_F(LoopFixture, LoadingAnAddressMakesItsOriginTheTrustedOne) {
    trust->showing_picker = true;
    handler->on_app_event(Navigate{"http://LAN.example:8080/path?q=1"});
    EXPECT_EQ(view->calls, std::vector<std::string>{"load_url http://LAN.example:8080/path?q=1"});
    EXPECT_FALSE(trust->showing_picker);
    // The origin is scheme, host and port: the path and query are dropped, while the host keeps
    // the case it was written in.
    EXPECT_EQ(trust->trusted_origin, "http://LAN.example:8080");
}

// A server that did not answer left the view on the engine's own error page, which carries no
// bridge: no picker shortcut, no retry, a user stuck with a server that is down or has moved.
TEST_F(LoopFixture, AFailedLoadShowsTheErrorPageWhoseRetriesCountUntilSomethingElseLoads) {
    // Reads the attempt number out of the last loaded page. The searched text is 14 characters
    // long, so at + 14 is the first character of the value; just one is read, which is enough for
    // counts up to 9.
    const auto attempt_shown = [this] {
        const size_t at = view->last_html.find("data-attempt=\"");
        return at == std::string::npos ? std::string("none") : view->last_html.substr(at + 14, 1);
    };
    handler->on_app_event(Navigate{"http://chat.example/room"});
    handler->on_app_event(LoadFailed{"http://chat.example/room", "Could not connect: Connection refused"});
    EXPECT_EQ(view->calls, (std::vector<std::string>{"load_url http://chat.example/room", "load_html"}));
    EXPECT_NE(view->last_html.find("Could not connect: Connection refused"), std::string::npos);
    EXPECT_TRUE(trust->showing_load_error);
    EXPECT_FALSE(trust->showing_picker);
    EXPECT_EQ(trust->trusted_origin, "http://chat.example") << "the server stays the trusted one for its retry";
    EXPECT_EQ(attempt_shown(), "0");

    // The page's own retries fail while it shows: each one waits longer.
    handler->on_app_event(LoadFailed{"http://chat.example/room", "again"});
    handler->on_app_event(LoadFailed{"http://chat.example/room", "again"});
    // The first failure showed 0, and two more for the same address while the page is up make it 1
    // and then 2.
    EXPECT_EQ(attempt_shown(), "2");
    // The count belongs to one address, so a failure of another starts again at 0.
    handler->on_app_event(LoadFailed{"http://other.example/", "another address"});
    EXPECT_EQ(attempt_shown(), "0");

    // The server answered in between (a web document committed): a later failure starts afresh.
    handler->on_app_event(LoadFailed{"http://chat.example/room", "again"});
    // The failure just before was for the same address, so the cleared flag is the one thing that
    // resets the count. With it still set, the next failure would show 1.
    trust->showing_load_error = false;
    handler->on_app_event(LoadFailed{"http://chat.example/room", "again"});
    EXPECT_EQ(attempt_shown(), "0");

    handler->on_app_event(ShowPicker{});
    EXPECT_TRUE(trust->showing_picker);
    EXPECT_FALSE(trust->showing_load_error);
    // Brings the error page back, so that the navigation after it has a flag to clear.
    handler->on_app_event(LoadFailed{"http://chat.example/room", "again"});
    handler->on_app_event(Navigate{"http://chat.example/room"});
    EXPECT_FALSE(trust->showing_load_error);
}

// An invite link that arrives while the server is away is kept for the chat page it leads to.
TEST_F(LoopFixture, AnInviteLinkOnTheErrorPageLoadsItsServerAndKeepsTheCodeForTheChatPage) {
    handler->on_app_event(LoadFailed{"https://default.example/", "refused"});
    // Drops the load of the error page, leaving just what the link causes.
    view->calls.clear();
    handler->on_app_event(ShowWindow{"tavi://invite/abc"});
    EXPECT_EQ(view->calls, std::vector<std::string>{"load_url https://default.example/?invite=abc"});
    // The error page is not the chat page, so a script posted now would be lost. The code travels
    // in the address and stays pending instead.
    EXPECT_TRUE(proxy->scripts().empty());
    std::lock_guard lock(update_state->mutex);
    ASSERT_TRUE(update_state->pending_deep_link);
    EXPECT_EQ(update_state->pending_deep_link->invite, "abc");
}

TEST_F(LoopFixture, ScriptsAreEvaluatedInPostingOrderWithTheFixedToggleTexts) {
    handler->on_app_event(EvalScript{"first();"});
    handler->on_app_event(ToggleMute{});
    handler->on_app_event(EvalScript{"second();"});
    handler->on_app_event(ToggleDeafen{});
    // The toggle scripts test for the page's function before calling it, so they do nothing on a
    // page that does not define it.
    EXPECT_EQ(view->calls,
              (std::vector<std::string>{
                  "eval first();",
                  R"(eval window.__taviDesktopEvent && window.__taviDesktopEvent({"type":"toggle_mute"});)",
                  "eval second();",
                  R"(eval window.__taviDesktopEvent && window.__taviDesktopEvent({"type":"toggle_deafen"});)",
              }));
}

TEST_F(LoopFixture, ShowPickerLoadsThePickerPrefilledWithTheSavedServer) {
    handler->on_app_event(ShowPicker{});
    EXPECT_TRUE(trust->showing_picker);
    // With no server saved, the field falls back to the default one.
    EXPECT_NE(view->last_html.find("value=\"https://default.example\""), std::string::npos);

    save_server("https://saved.example/some/path");
    handler->on_app_event(ShowPicker{});
    EXPECT_EQ(view->calls, (std::vector<std::string>{"load_html", "load_html"}));
    // Just the origin reaches the field; /some/path is gone.
    EXPECT_NE(view->last_html.find("value=\"https://saved.example\""), std::string::npos);
}

TEST_F(LoopFixture, ResizesAndMovesOnlyCaptureThePlacement) {
    window->size = {1000, 700};
    handler->on_window_resized();
    handler->on_window_moved();
    // The events update the placement in memory, and the file is written when the run winds down.
    // Writing here would touch the disk for every step of a drag.
    EXPECT_FALSE(read_state_file("window.txt").has_value());
    handler->on_loop_ended();
    EXPECT_EQ(read_state_file("window.txt"), "x=100\ny=100\nw=1000\nh=700\nmaximized=0\n");
}

// A first run: no placement saved, the window at its first size when the loop starts.
TEST_F(LoopFixture, AFirstRunMaximisedAndClosedSavesItsFirstSizeAndTheMaximisedState) {
    *tray_kit.icons_shown = false;
    handler->on_loop_started();
    // Set before the resize is reported, so the handler can tell that 1920 x 1061 is the maximised
    // size and not one to restore to.
    window->maximized = true;
    window->size = {1920, 1061};
    handler->on_window_resized();
    handler->on_close_requested();
    // The size is still the 1280 x 800 seen when the loop started, with the maximised state beside
    // it. Saving 1920 x 1061 would leave no normal size to return to.
    EXPECT_EQ(read_state_file("window.txt"), "x=100\ny=100\nw=1280\nh=800\nmaximized=1\n");
}

// The counts of one drain of the queue, as the loop delivers them.
void deliver_counts(EventLoopHandler& handler, std::initializer_list<uint32_t> counts) {
    for (const uint32_t count : counts) handler.on_app_event(SetUnreadCount{count});
    // Until this call the counts are merely held; without it neither the tray nor the window would
    // be redrawn.
    handler.on_events_handled();
}

TEST_F(LoopFixture, TheUnreadCountBadgesTrayAndWindowAndOutlivesReloadsAndHides) {
    handler->on_loop_started();
    deliver_counts(*handler, {3});
    // The tray picture is a function of the icon size, so it is compared by asking for one size.
    EXPECT_EQ(tray_kit.picture->picture(32), badged_tray_icon(32, 3));
    EXPECT_EQ(tray_kit.picture->tooltip, "Tavi — 3 unread");
    EXPECT_EQ(window->badge.count, 3u);
    EXPECT_EQ(window->badge.description, "3 unread");
    EXPECT_EQ(window->badge.pixels, overlay_badge(3));

    // A new page, the picker, a hide and a show: nobody but the page clears the count.
    handler->on_app_event(Navigate{"https://chat.example/other"});
    handler->on_app_event(ShowPicker{});
    handler->on_close_requested();
    handler->on_app_event(ShowWindow{});
    deliver_counts(*handler, {3});  // the same count again changes nothing
    EXPECT_EQ(handler->state().unread_count, 3u);
    // The second 3 equals the count already drawn, so the icon has changed once in all. The window
    // is checked by counting its badge calls, since its list also holds the hide and the show.
    EXPECT_EQ(tray_kit.picture->changes, 1);
    EXPECT_EQ(std::count(window->calls.begin(), window->calls.end(), "badge 3"), 1);

    deliver_counts(*handler, {0});
    // Zero brings back the plain picture and the tooltip without a number, not a badge that reads
    // 0.
    EXPECT_EQ(tray_kit.picture->picture(16), app_picture(16));
    EXPECT_EQ(tray_kit.picture->tooltip, "Tavi");
    EXPECT_EQ(window->badge.count, 0u);
}

// Each change once redrew and announced the badge at once; a busy page's hundreds of counts in a
// row then stopped the session bus. A drain's counts are drawn once, with the last of them.
TEST_F(LoopFixture, ABurstOfCountsInOneDrainIsDrawnOnceWithTheLastCount) {
    handler->on_loop_started();
    handler->on_app_event(SetUnreadCount{1});
    handler->on_app_event(SetUnreadCount{2});
    EXPECT_EQ(tray_kit.picture->changes, 0) << "nothing is drawn before the drain ends";
    deliver_counts(*handler, {3, 4, 5});
    EXPECT_EQ(tray_kit.picture->changes, 1);
    EXPECT_EQ(tray_kit.picture->tooltip, "Tavi — 5 unread");
    EXPECT_EQ(window->calls, std::vector<std::string>{"badge 5"});

    // Counts that end where they began draw nothing.
    deliver_counts(*handler, {9, 0, 5});
    // The last count, 5, is compared with the 5 already drawn. The 9 and the 0 in between leave no
    // trace.
    EXPECT_EQ(tray_kit.picture->changes, 1);
    EXPECT_EQ(window->calls.size(), 1u);
    handler->on_events_handled();
    EXPECT_EQ(tray_kit.picture->changes, 1) << "a drain without a new count draws nothing";
}

TEST_F(LoopFixture, WithoutATrayTheUnreadCountStillReachesTheWindow) {
    tray_kit.error = "no tray";
    handler->on_loop_started();
    deliver_counts(*handler, {120});
    EXPECT_EQ(window->badge.count, 120u);
    // The window gets the true count of 120, but its pixels equal those for 100, so large counts
    // share one picture.
    EXPECT_EQ(window->badge.pixels, overlay_badge(100));
}

TEST_F(LoopFixture, AttentionGoesToTheWindowEntryOrToTheTrayIconByWhereTheWindowIs) {
    struct Case {
        const char* where;
        bool visible, minimized, in_front, tray_shown;
        bool window_attention, tray_attention;
    };
    // The window's place decides first: in front, nobody is asked; visible but behind or
    // minimised, its own entry asks. Once it is hidden, the tray icon asks if a host shows it, and
    // otherwise the request falls back to the window, as the last case shows.
    const Case cases[] = {
        {"in front", true, false, true, true, false, false},
        {"behind another window", true, false, false, true, true, false},
        {"minimised", true, true, false, true, true, false},
        {"hidden in the tray", false, false, false, true, false, true},
        {"hidden, no tray host showing the icon", false, false, false, false, true, false},
    };
    handler->on_loop_started();
    for (const Case& c : cases) {
        *window = FakeMainWindow{};
        // The fake was reset by assignment, not replaced, so the handler still owns this same
        // object and its call list starts empty.
        window->visible = c.visible;
        window->minimized = c.minimized;
        window->in_front = c.in_front;
        *tray_kit.icons_shown = c.tray_shown;
        tray_kit.picture->attention.reset();
        handler->on_app_event(RequestAttention{});
        EXPECT_EQ(window->calls == std::vector<std::string>{"attention"}, c.window_attention) << c.where;
        // Needed beside the check above, which would also pass if a case that expects no attention
        // had made some other call.
        EXPECT_EQ(window->calls.empty(), !c.window_attention) << c.where;
        EXPECT_EQ(tray_kit.picture->attention.has_value(), c.tray_attention) << c.where;
    }
}

// A mention while the window is hidden in the tray: the icon asks with the badge and the accent,
// follows later counts, and stops when the window is shown.
TEST_F(LoopFixture, TheTrayIconAsksForAttentionForAHiddenWindowUntilItIsShown) {
    handler->on_loop_started();
    deliver_counts(*handler, {2});
    handler->on_close_requested();
    handler->on_app_event(RequestAttention{});
    ASSERT_TRUE(tray_kit.picture->attention);
    EXPECT_EQ((*tray_kit.picture->attention)(16), attention_tray_icon(16, 2));
    deliver_counts(*handler, {3});
    // The attention picture follows the new count without a second request.
    EXPECT_EQ((*tray_kit.picture->attention)(16), attention_tray_icon(16, 3));
    EXPECT_EQ(tray_kit.picture->picture(16), badged_tray_icon(16, 3)) << "the icon's own picture stays the badge";

    handler->on_app_event(ShowWindow{});
    // Showing the window ends the request, and the next count must not revive it.
    EXPECT_FALSE(tray_kit.picture->attention);
    deliver_counts(*handler, {4});
    EXPECT_FALSE(tray_kit.picture->attention) << "a count after the show asks for nothing";
}

class HiddenStartFixture : public LoopFixture {
protected:
    // The constructor body runs after the base members are initialised and before SetUp copies the
    // flag into the handler's services. Setting it any later would have no effect on the handler.
    HiddenStartFixture() { started_hidden = true; }
};

TEST_F(HiddenStartFixture, AHiddenStartWaitsForTheTray) {
    handler->on_loop_started();
    EXPECT_EQ(*tray_kit.icons_alive, 1);
    // The window was created hidden, so the handler has nothing to call; the tray icon is the way
    // back to it.
    EXPECT_TRUE(window->calls.empty());
    handler->on_app_event(ShowWindow{});
    EXPECT_EQ(window->calls, (std::vector<std::string>{"show", "focus"}));
}

TEST_F(HiddenStartFixture, AHiddenStartWithoutATrayShowsTheWindowSinceNothingElseCould) {
    tray_kit.error = "no tray";
    handler->on_loop_started();
    // The window is shown but not focused, unlike on a ShowWindow event.
    EXPECT_EQ(window->calls, std::vector<std::string>{"show"});
}

// An icon that no tray host shows yet (it registers once one appears) cannot bring the window back.
TEST_F(HiddenStartFixture, AHiddenStartWhoseIconNoTrayHostShowsShowsTheWindow) {
    *tray_kit.icons_shown = false;
    handler->on_loop_started();
    // The icon is kept although the window had to be shown, so it is there if a tray host appears
    // later.
    EXPECT_EQ(*tray_kit.icons_alive, 1);
    EXPECT_EQ(window->calls, std::vector<std::string>{"show"});
}

}  // namespace
}  // namespace tavi
