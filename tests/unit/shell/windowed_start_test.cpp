/*
 * Runs the windowed start sequence inside the test process, with fake window, web view and tray
 * kits but real hand-over, single-instance service and state files in a temporary data folder. A
 * test adjusts the fakes or services, then calls start(), which parses the arguments and enters
 * run_windowed_start. The sequence reaches the fakes through forwarding kits it may own and
 * destroy. While the fake loop runs, a script plays the user or the web view; afterwards the test
 * reads what the fakes, the recorded calls and the files hold.
 */
#include "shell/windowed_start.h"

#include <gtest/gtest.h>

#include <atomic>

#include "fakes/fake_desktop_kits.h"
#include "fakes/recording_proxy.h"
#include "fakes/scripted_key_reader.h"
#include "fakes/temp_data_folder.h"
#include "instance/single_instance.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "state/state_file.h"

namespace tavi {
namespace {

using std::chrono::milliseconds;

// The sequence hands its kits' ownership to itself; these forward to fakes the test keeps.
struct ForwardingLoop : EventLoop {
    explicit ForwardingLoop(FakeEventLoop& real) : real(real) {}
    ProxyRef proxy() override { return real.proxy(); }
    std::vector<Monitor> monitors() override { return real.monitors(); }
    Result<std::unique_ptr<MainWindow>> create_window(const WindowAttributes& a) override {
        return real.create_window(a);
    }
    void exit(int code) override { real.exit(code); }
    int run(LoopHandler& handler) override { return real.run(handler); }
    // A reference to the fixture's fake: the sequence may destroy this wrapper, and the test can
    // still read what the fake recorded. The fake must outlive the wrapper.
    FakeEventLoop& real;
};
struct ForwardingWebViewKit : WebViewKit {
    explicit ForwardingWebViewKit(FakeWebViewKit& real) : real(real) {}
    Result<std::unique_ptr<WebView>> create_web_view(MainWindow& w, WebViewConfig c) override {
        return real.create_web_view(w, std::move(c));
    }
    FakeWebViewKit& real;
};
struct ForwardingTrayKit : TrayKit {
    explicit ForwardingTrayKit(FakeTrayKit& real) : real(real) {}
    void set_handlers(TrayMenuHandler m, TrayIconHandler i) override { real.set_handlers(std::move(m), std::move(i)); }
    Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TrayIconSpec& s) override {
        return real.create_tray_icon(s);
    }
    FakeTrayKit& real;
};

// Holds the fakes, the services wired to them and the record of each service call. A test may
// change a fake or replace a service after SetUp, as long as it does so before start().
class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        services.settings = Settings{.default_server_url = "https://default.example",
                                     .mirror_host = "m.example",
                                     .primary_address = "192.0.2.1"};
        services.kits = DesktopKitFactory{
            .create_event_loop = [this]() -> Result<std::unique_ptr<EventLoop>> {
                // Counted before the error check, so a failed attempt counts too, and zero means
                // the sequence never asked for a loop.
                ++loops_created;
                // Read when the kit is asked for, not in SetUp, so a test can set or clear the
                // error between runs.
                if (loop_error) return failure(*loop_error);
                return std::make_unique<ForwardingLoop>(loop);
            },
            .create_web_view_kit = [this] { return std::make_unique<ForwardingWebViewKit>(web_view_kit); },
            .create_tray_kit = [this] { return std::make_unique<ForwardingTrayKit>(tray_kit); },
        };
        services.try_hand_over = [this](const std::optional<std::string>& link) {
            // Noted before the attempt, so the entry is there whether or not another client
            // answers. "(none)" marks a launch without a link.
            hand_overs.push_back(link.value_or("(none)"));
            // Inside the lambda this name finds the free function, not the services member being
            // assigned, so the call doesn't recurse.
            return try_hand_over(link, HandOverTimeouts{milliseconds(2000), milliseconds(5000), milliseconds(5000)});
        };
        // Records the pause and returns at once, so no test waits for it.
        services.sleep = [this](milliseconds pause) { sleeps.push_back(pause); };
        // Captures the shared counter itself rather than the fixture, so a call that comes after
        // the fixture is gone still has a live counter. The counter is atomic, so the call may
        // come from another thread.
        services.register_url_scheme = [registrations = registrations] { ++*registrations; };
        services.start_single_instance_service = [this](ProxyRef proxy) {
            return start_single_instance_service(std::move(proxy));
        };
        services.open_key_reader = [] { return std::make_unique<ScriptedKeyReader>(); };
        // Only the manifest address is kept; no check is started.
        services.start_update_check = [this](ProxyRef, UpdateStateRef, std::optional<std::string> override_url) {
            update_checks.push_back(override_url.value_or("(none)"));
        };
        services.open_external = [](std::string_view) {};
        services.on_new_window = [](const std::string&) {};
        services.ui_language = platform::UiLanguage::English;
        services.ui_locale = "en-US";
        // Returns, unlike a real process end, so control goes back to the sequence and start() can
        // hand its result to the test.
        services.end_process = [this](int code) { ended_with = code; };
    }

    // Puts a program name in front, as in argv: start({"--hidden"}) parses {"tavi", "--hidden"}.
    int start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "tavi");
        return run_windowed_start(parse_command_line(std::move(arguments)), services);
    }

    // A log that doesn't exist reads as an empty string, so a comparison with an expected line
    // fails instead of reading an empty optional.
    std::string log() {
        return platform::read_file(platform::join_path(client_folders().data, "tavi.log")).value_or("");
    }

    // A first client's service in the same data folder, posting to `first_client`.
    void start_first_client() { ASSERT_TRUE(start_single_instance_service(first_client)); }

    // Declared first, so it is built before the other members and destroyed after them.
    TempDataFolder data;
    StartupServices services;
    FakeEventLoop loop;
    FakeWebViewKit web_view_kit;
    FakeTrayKit tray_kit;
    std::optional<std::string> loop_error;
    int loops_created = 0;
    std::vector<std::string> hand_overs;
    std::vector<milliseconds> sleeps;
    std::shared_ptr<std::atomic<int>> registrations = std::make_shared<std::atomic<int>>(0);
    std::vector<std::string> update_checks;
    // Empty until end_process is called, which tells "ended with 0" from "never ended".
    std::optional<int> ended_with;
    std::shared_ptr<RecordingProxy> first_client = std::make_shared<RecordingProxy>();
};

TEST_F(StartupFixture, APlainStartRunsEveryStepAndHandsTheMainThreadToTheLoop) {
    // loop.queue is looked up when the script runs, not here, where the sequence hasn't started
    // yet.
    loop.script = [this](LoopHandler&) { loop.queue->post_app_event(Quit{}); };
    EXPECT_EQ(start({"--manifest-url=https://release.example/m.txt", "https://chat.example/room"}), 0);

    EXPECT_EQ(hand_overs, std::vector<std::string>{"https://chat.example/room"});
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(loop.ran);
    ASSERT_TRUE(web_view_kit.config);
    const WebViewConfig& config = *web_view_kit.config;
    ASSERT_TRUE(std::holds_alternative<InitialUrl>(config.initial_content));
    EXPECT_EQ(std::get<InitialUrl>(config.initial_content).url, "https://chat.example/room");
    ASSERT_EQ(config.document_start_scripts.size(), 1u);
    EXPECT_NE(config.document_start_scripts[0].find("https://chat.example"), std::string::npos);
    EXPECT_EQ(config.language, "en-US");
    EXPECT_TRUE(config.on_message && config.on_new_window);
    EXPECT_EQ(update_checks, std::vector<std::string>{"https://release.example/m.txt"});
    EXPECT_TRUE(tray_kit.on_menu && tray_kit.on_icon) << "handlers installed before the loop";
    EXPECT_TRUE(tray_kit.spec) << "the icon made when the loop started";
    EXPECT_EQ(ended_with, 0) << "Quit ends the process";
    EXPECT_FALSE(read_state_file(INSTANCE_FILE)) << "this run's instance.txt removed";
    EXPECT_TRUE(read_state_file("window.txt"));
    EXPECT_EQ(read_state_file("server_url.txt"), "https://chat.example");
}

TEST_F(StartupFixture, HiddenMakesTheWindowUnshownUntilTheTrayShowsIt) {
    loop.script = [this](LoopHandler&) {
        EXPECT_FALSE(loop.window->visible);
        // Checked before the click, so the "show" and "focus" expected at the end can only come
        // from the tray event.
        EXPECT_TRUE(loop.window->calls.empty());
        tray_kit.on_icon(TrayIconEvent::LeftClickReleased);
        loop.queue->post_app_event(Quit{});
    };
    // The window goes with the loop: what it was asked to do is read as the quit ends the process.
    std::vector<std::string> window_calls;
    // Replaces the fixture's recorder, so ended_with stays empty in this test.
    services.end_process = [&](int) { window_calls = loop.window->calls; };
    EXPECT_EQ(start({"--hidden"}), 0);
    ASSERT_TRUE(loop.window_attributes);
    EXPECT_FALSE(loop.window_attributes->visible);
    EXPECT_EQ(window_calls, (std::vector<std::string>{"show", "focus"}));
}

TEST_F(StartupFixture, PickWithALinkStartsOnThePickerAndContactsNobody) {
    // A live first client is needed here: without one, an empty event list would not show that the
    // launch kept away from it.
    start_first_client();
    EXPECT_EQ(start({"--pick", "tavi://invite/abc"}), 0);

    EXPECT_TRUE(hand_overs.empty());
    EXPECT_TRUE(first_client->events().empty());
    ASSERT_TRUE(web_view_kit.config);
    ASSERT_TRUE(std::holds_alternative<InitialHtml>(web_view_kit.config->initial_content));
    // The picker page carries the default server from the settings made in SetUp; the invite link
    // doesn't replace it.
    EXPECT_NE(std::get<InitialHtml>(web_view_kit.config->initial_content).html.find("https://default.example"),
              std::string::npos);
    EXPECT_TRUE(loop.ran);
}

TEST_F(StartupFixture, AConnectLinkToAnotherServerStartsOnThePickerWithItsAddressPrefilled) {
    EXPECT_EQ(start({"tavi://connect?url=https://other.example/room"}), 0);
    ASSERT_TRUE(web_view_kit.config);
    ASSERT_TRUE(std::holds_alternative<InitialHtml>(web_view_kit.config->initial_content));
    // Searches for the value attribute as well, so the address must be filled into a field and not
    // merely appear somewhere in the page.
    EXPECT_NE(
        std::get<InitialHtml>(web_view_kit.config->initial_content).html.find("value=\"https://other.example/room\""),
        std::string::npos);
    // Prefilling is not choosing: the address is not stored as the server.
    EXPECT_FALSE(read_state_file("server_url.txt"));
}

TEST_F(StartupFixture, TheViewReportsCommitsIntoTheTrustThatTheBridgeChecks) {
    std::string trusted_after_redirect;
    std::string trusted_after_page_navigation;
    loop.script = [&](LoopHandler& handler) {
        // The cast relies on the sequence passing its EventLoopHandler to run(). Holding a
        // reference lets the two commits below show through.
        const ViewTrust& trust = *static_cast<EventLoopHandler&>(handler).state().view_trust;
        web_view_kit.config->on_navigation_committed({"https://www.chat.example/room", NavigationStarter::Client});
        // Copied out inside the script, because the handler and its state need not exist once
        // start() returns.
        trusted_after_redirect = trust.trusted_origin;
        web_view_kit.config->on_navigation_committed({"https://evil.example/", NavigationStarter::Page});
        trusted_after_page_navigation = trust.trusted_origin;
        loop.queue->post_app_event(Quit{});
    };
    EXPECT_EQ(start({"http://chat.example/room"}), 0);
    EXPECT_EQ(trusted_after_redirect, "https://www.chat.example");
    EXPECT_EQ(trusted_after_page_navigation, "https://www.chat.example");
}

// A close without a tray icon returned from main into exit(), whose destructors ran while the
// push-to-talk thread was closing its X connection: a crash at exit now and then.
TEST_F(StartupFixture, EveryEndAfterTheThreadsStartedEndsTheProcessWithoutReturningIntoExit) {
    // With no tray icon, the close request alone ends the loop; the script posts no Quit.
    tray_kit.error = "no tray";
    loop.script = [](LoopHandler& handler) { handler.on_close_requested(); };
    EXPECT_EQ(start({"https://chat.example"}), 0);
    EXPECT_EQ(ended_with, 0) << "a close that ends the loop";
    EXPECT_TRUE(read_state_file("window.txt")) << "saved before the end";

    // Cleared between the runs, or the 0 left by the first would satisfy the last check even if
    // the second never ended the process.
    ended_with.reset();
    web_view_kit.error = "no engine";
    EXPECT_EQ(start({"https://chat.example"}), 0);
    EXPECT_EQ(ended_with, 0) << "a view that could not be built";
}

TEST_F(StartupFixture, PostUpdateCleanupPausesSkipsTheHandOverAndOpensTheLinksServer) {
    start_first_client();
    EXPECT_EQ(start({"--post-update-cleanup", "https://chat.example/room?invite=abc"}), 0);

    EXPECT_EQ(sleeps, std::vector<milliseconds>{milliseconds(350)});
    // Empty although a first client is running, so the hand-over was skipped rather than tried in
    // vain.
    EXPECT_TRUE(hand_overs.empty());
    EXPECT_TRUE(first_client->events().empty());
    ASSERT_TRUE(web_view_kit.config);
    ASSERT_TRUE(std::holds_alternative<InitialUrl>(web_view_kit.config->initial_content));
    // Path and query survive, so the invite reaches the server.
    EXPECT_EQ(std::get<InitialUrl>(web_view_kit.config->initial_content).url, "https://chat.example/room?invite=abc");
}

TEST_F(StartupFixture, ASecondLaunchWhileTheFirstRunsExitsWithoutAWindow) {
    start_first_client();
    // Taken after the first client's service has started and before the second launch, so the
    // comparison at the end would reveal a rewritten or removed file.
    const auto first_instance_file = read_state_file(INSTANCE_FILE);
    EXPECT_EQ(start({}), 0);

    EXPECT_EQ(loops_created, 0);
    EXPECT_EQ(*registrations, 0);
    // The event may arrive after start() has returned, so the test waits for it; the assertion
    // also keeps events()[0] from indexing an empty list.
    ASSERT_TRUE(first_client->wait_for(1));
    ASSERT_TRUE(std::holds_alternative<ShowWindow>(first_client->events()[0]));
    // Launched without arguments, so the request to show the window carries no link.
    EXPECT_FALSE(std::get<ShowWindow>(first_client->events()[0]).link);
    EXPECT_EQ(read_state_file(INSTANCE_FILE), first_instance_file) << "no state file written";
}

TEST_F(StartupFixture, FailuresToMakeTheWindowOrTheViewAreLoggedAndCleanedUp) {
    const struct {
        const char* name;
        // Each row sets exactly one of the three, so the logged line can be tied to the step that
        // failed. A missing kit and a failed window share the "window create failed" prefix; the
        // view has its own.
        std::optional<std::string> loop_error, window_error, view_error;
        const char* log_line;
    } cases[] = {
        {"no window kit", "no window kit in this build", std::nullopt, std::nullopt,
         "window create failed: no window kit in this build\n"},
        {"window", std::nullopt, "no display", std::nullopt, "window create failed: no display\n"},
        {"view", std::nullopt, std::nullopt, "runtime missing", "webview build failed: runtime missing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)platform::remove_file(platform::join_path(client_folders().data, "tavi.log"));
        // All three errors are assigned in each round, empty ones included, because the rows share
        // one fixture and the previous row's error would otherwise remain.
        loop_error = c.loop_error;
        loop.window_error = c.window_error;
        web_view_kit.error = c.view_error;
        loop.ran = false;
        // With --pick no hand-over is tried, and a failed start still returns 0, so the log is
        // what tells the rows apart.
        EXPECT_EQ(start({"--pick"}), 0);
        // Compares the whole file, so exactly one line may be written; this is why the log is
        // removed before each row.
        EXPECT_EQ(log(), c.log_line);
        EXPECT_FALSE(loop.ran);
        EXPECT_FALSE(read_state_file(INSTANCE_FILE)) << "the rendezvous is released";
    }
}

}  // namespace
}  // namespace tavi
