/*
 * Drives the update check and the install as the client's threads do, and watches what reaches the
 * page, the log, the shared UpdateState and the started programs. Most tests call run_update_check
 * or run_update_install directly on the test thread, so everything has happened when the call
 * returns; two tests go through start_update_check to see how requests meet the busy flag. Busy is
 * set before a run and cleared at its end, except after a successful install, where the client is
 * about to quit. A RecordingProxy collects the events, which arrive as page scripts or as Quit.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "bridge/page_events.h"
#include "fakes/recording_proxy.h"
#include "platform/release_files.h"
#include "updater/check_thread.h"
#include "updater/install_thread.h"
#include "updater_fixture.h"

namespace tavi {
namespace {

using std::chrono::milliseconds;

const std::string NEW_BUILD = "new build";

// Offers 0.6.0 with a digest of NEW_BUILD, so the check sees an update and a download of exactly
// that content passes verification.
std::string newer_manifest() {
    return "# version: 0.6.0\n" + UpdaterWorld::digest_of(NEW_BUILD) + " " +
           std::string(platform::binary_entry_name()) + "\n";
}

// A check result as it might have been kept from earlier, with just the fields that decide whether
// an install can use it.
UpdateInfo stored_result(bool ok, bool update_available, std::string error = "") {
    UpdateInfo info;
    info.ok = ok;
    info.update_available = update_available;
    info.error = std::move(error);
    return info;
}

// The proxy records the script that carries an event, while the page_event functions return its
// JSON; this wraps the expected side so that both can be compared.
std::vector<std::string> as_scripts(const std::vector<std::string>& events) {
    std::vector<std::string> scripts;
    for (const auto& json : events) scripts.push_back(page_event_script(json));
    return scripts;
}

class UpdateThreads : public ::testing::Test {
protected:
    UpdaterWorld world;
    RecordingProxy proxy;
    UpdateState state;

    // Takes the lock because UpdateState is shared with the update threads in the client; the
    // tests that read last_result directly do so after the run has returned on this same thread.
    bool busy() {
        std::lock_guard lock(state.mutex);
        return state.busy;
    }
    void set_busy() {
        std::lock_guard lock(state.mutex);
        state.busy = true;
    }
    size_t manifest_fetches() const {
        size_t count = 0;
        // Each comparison adds 0 or 1. The pattern fits the manifest of either site but not the
        // download of a binary, so this counts checks that went to the network.
        for (const auto& url : world.tool.urls()) count += url.find("manifest.txt?t=") != std::string::npos;
        return count;
    }
    std::optional<std::string> last_update_event() {
        std::lock_guard lock(state.mutex);
        return state.last_update_event;
    }
};

TEST_F(UpdateThreads, AnAnnouncedCheckSaysCheckingThenReportsAndRemembersTheUpdate) {
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(newer_manifest()));
    // A run does not claim the flag itself in these tests: the caller sets it, and the run must
    // clear it, as asserted below.
    set_busy();
    run_update_check(world.env(), proxy, state, std::nullopt, std::chrono::nanoseconds::zero(), Announce::Yes);

    EXPECT_EQ(proxy.scripts(),
              as_scripts({page_event::checking(), page_event::update_available("0.6.0", "0.5.0", "moscow")}));
    EXPECT_FALSE(busy());
    ASSERT_TRUE(state.last_result);
    EXPECT_TRUE(state.last_result->update_available);
    // The state keeps the bare JSON, not the script that was sent to the page.
    EXPECT_EQ(last_update_event(), page_event::update_available("0.6.0", "0.5.0", "moscow"));
    EXPECT_EQ(world.log(), "update available: 0.5.0 -> 0.6.0 (moscow)\n");
    // A delay of zero skips the wait entirely, so not even a sleep of 0 ms is recorded.
    EXPECT_TRUE(world.sleeps().empty());
}

TEST_F(UpdateThreads, TheSilentStartupCheckWaitsAndReportsWithoutChecking) {
    // The only entry is for a file named x. That makes the manifest valid, and the equal version
    // makes the answer "up to date".
    world.tool.on(world.primary_manifest,
                  FakeTransferTool::serves("# version: 0.5.0\n" + std::string(64, 'a') + " x\n"));
    set_busy();
    run_update_check(world.env(), proxy, state, std::nullopt, STARTUP_CHECK_DELAY, Announce::No);

    // This fixes STARTUP_CHECK_DELAY at 1.5 seconds. Announce::No drops the "checking" event only;
    // the result is still reported.
    EXPECT_EQ(world.sleeps(), std::vector<milliseconds>{milliseconds(1500)});
    EXPECT_EQ(proxy.scripts(), as_scripts({page_event::up_to_date()}));
    EXPECT_EQ(world.log(), "<missing>");  // nothing new is not logged
}

TEST_F(UpdateThreads, AFailedCheckIsLoggedAndReportedWithoutTheBarReplacingAnEarlierResult) {
    // An earlier success is planted here to show that a failed check replaces it, so a later
    // install cannot go by the old result.
    state.last_result = stored_result(true, true);
    set_busy();
    run_update_check(world.env(), proxy, state, std::string("https://custom.example/m.txt"),
                     std::chrono::nanoseconds::zero(), Announce::No);

    const std::string error = "curl: (22) The requested URL returned error: 404";
    EXPECT_EQ(proxy.scripts(), as_scripts({page_event::check_error(error)}));
    EXPECT_EQ(world.log(), "update check failed: " + error + "\n");
    ASSERT_TRUE(state.last_result);
    EXPECT_FALSE(state.last_result->ok);
    EXPECT_FALSE(busy());
}

TEST_F(UpdateThreads, ACheckRequestWhileBusyLeavesNoTrace) {
    set_busy();
    // The state belongs to the fixture, so the shared pointer gets a deleter that does nothing; an
    // ordinary one would delete a member object. The proxy is a throwaway: the stored event and
    // the tool's runs show whether a check began.
    start_update_check(world.env(), std::make_shared<RecordingProxy>(),
                       std::shared_ptr<UpdateState>(&state, [](auto*) {}), std::nullopt,
                       std::chrono::nanoseconds::zero(), Announce::Yes);
    EXPECT_TRUE(busy());
    EXPECT_TRUE(world.tool.runs().empty());
    EXPECT_FALSE(last_update_event());
}

TEST_F(UpdateThreads, TwoQuickCheckRequestsRunOneCheck) {
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(newer_manifest()));
    auto shared_proxy = std::make_shared<RecordingProxy>();
    auto shared_state = std::make_shared<UpdateState>();
    // The first check waits out its start delay until the second request has been made, so the
    // two requests overlap however slowly the threads are scheduled.
    std::promise<void> second_requested;
    UpdaterEnv env = world.env();
    // The future is shared because a std::function must be copyable and a plain future is not. The
    // gate opens with set_value below, and it stays open for waits that come later.
    env.sleep = [gate = second_requested.get_future().share()](std::chrono::nanoseconds) { gate.wait(); };
    const auto start = [&] {
        // The delay must not be zero, or the sleep seam would be skipped and the first check could
        // finish before the second request. The length is irrelevant, since the gate decides when
        // the wait ends.
        start_update_check(env, shared_proxy, shared_state, std::nullopt, milliseconds(50), Announce::Yes);
    };
    start();
    start();
    // Both requests have been made by now, the second while the first check held the busy flag.
    second_requested.set_value();
    ASSERT_TRUE(shared_proxy->wait_for(2));  // hang guard
    // The sleep seam returns at once; give a wrongly started second thread time to show itself.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(shared_proxy->scripts(),
              as_scripts({page_event::checking(), page_event::update_available("0.6.0", "0.5.0", "moscow")}));
    EXPECT_EQ(manifest_fetches(), 1u);
    std::lock_guard lock(shared_state->mutex);
    EXPECT_FALSE(shared_state->busy);
}

TEST_F(UpdateThreads, InstallFromTheStoredResultFetchesNoManifestAndEndsTheClient) {
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(newer_manifest()));
    set_busy();
    run_update_check(world.env(), proxy, state, std::nullopt, std::chrono::nanoseconds::zero(), Announce::No);
    // A copy of the check's result, the way an install is handed it.
    const std::optional<UpdateInfo> stored = state.last_result;
    // The download address is the base URL of the stored result followed by the binary's entry
    // name.
    world.tool.on("https://msk.tavi.example/dl/" + std::string(platform::binary_entry_name()),
                  FakeTransferTool::serves(NEW_BUILD));
    // The check has cleared the flag, so it is claimed anew for the install. The separate proxy
    // keeps the check's own event out of the list compared below.
    set_busy();
    RecordingProxy install_proxy;

    run_update_install(world.env(), install_proxy, state, stored, std::nullopt);

    // The one fetch is that of the check; the install added none.
    EXPECT_EQ(manifest_fetches(), 1u);
    const auto events = install_proxy.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(install_proxy.scripts(), as_scripts({page_event::updating(), page_event::restarting()}));
    // Quit comes last, after the page has been told about the restart.
    EXPECT_TRUE(std::holds_alternative<Quit>(events[2]));
    EXPECT_TRUE(busy());  // the new client is starting; nothing else may begin here
    EXPECT_EQ(UpdaterWorld::read(world.executable), NEW_BUILD);
    ASSERT_EQ(world.starts().size(), 1u);
    EXPECT_EQ(world.starts()[0].arguments, std::vector<std::string>{"--post-update-cleanup"});
    EXPECT_EQ(world.sleeps(), std::vector<milliseconds>{milliseconds(500)});
    EXPECT_EQ(world.log(), "update available: 0.5.0 -> 0.6.0 (moscow)\nupdate applied to 0.6.0; relaunching " +
                               world.executable + "\n");
}

TEST_F(UpdateThreads, InstallBeforeAnyCheckFetchesTheManifestWithoutChecking) {
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(newer_manifest()));
    world.tool.on("https://msk.tavi.example/dl/" + std::string(platform::binary_entry_name()),
                  FakeTransferTool::serves(NEW_BUILD));
    set_busy();
    // With no stored result the install makes its own check, on which the page hears nothing:
    // "updating" is followed directly by "restarting".
    run_update_install(world.env(), proxy, state, std::nullopt, std::nullopt);

    EXPECT_EQ(manifest_fetches(), 1u);
    EXPECT_EQ(proxy.scripts(), as_scripts({page_event::updating(), page_event::restarting()}));
    EXPECT_FALSE(state.last_result);  // the fresh check is not the last check result
}

TEST_F(UpdateThreads, EveryFailedInstallEndsInOneErrorWithTheBarAndClearsBusy) {
    struct Case {
        std::string name;
        std::optional<UpdateInfo> stored;
        std::function<void(UpdaterWorld&)> arrange;
        std::string error;
        std::string log;
    };
    const std::string binary_url = "https://msk.tavi.example/dl/" + std::string(platform::binary_entry_name());
    // The message after the third and last attempt, with both digests cut to their first 12 hex
    // digits.
    const std::string mismatch = "SHA-256 mismatch on attempt 3: got " + UpdaterWorld::digest_of("junk").substr(0, 12) +
                                 ", expected " + UpdaterWorld::digest_of(NEW_BUILD).substr(0, 12);
    // The rows follow the install through its stages: check, download, relaunch. The second shows
    // that a stored failure is not reported again: its "old" text gives way to the fresh error. In
    // the download row both sites serve the wrong content, so the mismatch appears once for each.
    // An empty log column means that the log is not compared.
    const std::vector<Case> cases = {
        {"check fails", std::nullopt,
         [](UpdaterWorld& w) { w.tool.on(w.primary_manifest, FakeTransferTool::fails(7, "down")); },
         "down; mirror: curl: (22) The requested URL returned error: 404", ""},
        {"stored failure, fresh check fails", stored_result(false, false, "old"),
         [](UpdaterWorld& w) { w.tool.on(w.primary_manifest, FakeTransferTool::serves("# only comments\n")); },
         "manifest.txt is empty or invalid", ""},
        {"download fails", std::nullopt,
         [&](UpdaterWorld& w) {
             w.tool.on(w.primary_manifest, FakeTransferTool::serves(newer_manifest()));
             w.tool.on(binary_url, FakeTransferTool::serves("junk"));
             w.tool.on("https://tavi.example/tavi/" + std::string(platform::binary_entry_name()),
                       FakeTransferTool::serves("junk"));
         },
         mismatch + "; mirror: " + mismatch, "update apply failed: " + mismatch + "; mirror: " + mismatch + "\n"},
        {"relaunch fails", std::nullopt,
         [&](UpdaterWorld& w) {
             w.tool.on(w.primary_manifest, FakeTransferTool::serves(newer_manifest()));
             w.tool.on(binary_url, FakeTransferTool::serves(NEW_BUILD));
             w.start_error = "Exec format error (os error 8)";
         },
         "relaunch failed: Exec format error (os error 8)", ""},
    };
    for (const auto& c : cases) {
        // A world for each row, so that replies, files and log lines of one case cannot reach the
        // next.
        UpdaterWorld w;
        c.arrange(w);
        RecordingProxy recorder;
        UpdateState shared;
        shared.busy = true;
        run_update_install(w.env(), recorder, shared, c.stored, std::nullopt);

        const auto events = recorder.events();
        EXPECT_FALSE(shared.busy) << c.name;
        ASSERT_FALSE(recorder.scripts().empty()) << c.name;
        // Only the ends of the list are compared, because the relaunch row has "restarting"
        // between them.
        EXPECT_EQ(recorder.scripts().front(), page_event_script(page_event::updating())) << c.name;
        EXPECT_EQ(recorder.scripts().back(), page_event_script(page_event::install_error(c.error))) << c.name;
        // After a failure the client has to go on running, so the last event must not be Quit.
        EXPECT_FALSE(std::holds_alternative<Quit>(events.back())) << c.name;
        EXPECT_EQ(shared.last_update_event, page_event::install_error(c.error)) << c.name;
        if (!c.log.empty()) {
            EXPECT_EQ(w.log(), c.log) << c.name;
        }
    }
}

TEST_F(UpdateThreads, ARelaunchFailureIsLoggedAsItsOwnLine) {
    world.tool.on(world.primary_manifest, FakeTransferTool::serves(newer_manifest()));
    world.tool.on("https://msk.tavi.example/dl/" + std::string(platform::binary_entry_name()),
                  FakeTransferTool::serves(NEW_BUILD));
    world.start_error = "Exec format error (os error 8)";
    set_busy();
    run_update_install(world.env(), proxy, state, std::nullopt, std::nullopt);
    EXPECT_EQ(proxy.scripts(),
              as_scripts({page_event::updating(), page_event::restarting(),
                          page_event::install_error("relaunch failed: Exec format error (os error 8)")}));
    // The line break in front shows that the failure starts a new log line after an earlier one.
    EXPECT_TRUE(world.log().ends_with("\nrelaunch failed: Exec format error (os error 8)\n")) << world.log();
}

TEST_F(UpdateThreads, AStoredResultWithoutAnUpdateIsCheckedAfreshAndMayBeUpToDate) {
    world.tool.on(world.primary_manifest,
                  FakeTransferTool::serves("# version: 0.5.0\n" + std::string(64, 'a') + " x\n"));
    set_busy();
    // A stored result that is ok but offers no update is not relied on: the manifest is fetched
    // again, and since it still says 0.5.0 the install ends without a download.
    run_update_install(world.env(), proxy, state, stored_result(true, false), std::nullopt);
    EXPECT_EQ(manifest_fetches(), 1u);
    EXPECT_EQ(proxy.scripts(), as_scripts({page_event::updating(), page_event::up_to_date()}));
    EXPECT_FALSE(busy());
}

}  // namespace
}  // namespace tavi
