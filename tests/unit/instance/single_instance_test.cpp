#include "instance/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "fakes/recording_proxy.h"
#include "fakes/temp_data_folder.h"
#include "platform/tcp.h"
#include "state/state_file.h"

namespace tavi {
namespace {

using std::chrono::milliseconds;

TEST(InstanceFile, ParsesPortAndTokenAndRefusesEverythingElse) {
    const struct {
        std::string_view content;
        std::optional<uint16_t> port;
        std::string_view token;
    } cases[] = {
        {"5000 abc\n", 5000, "abc"},
        {"  +65535   abc  \r\n", 65535, "abc"},
        {"0 t", 0, "t"},
        {"5000 two words", 5000, "two words"},
        {"65536 abc", std::nullopt, ""},
        {"-1 abc", std::nullopt, ""},
        {"50x0 abc", std::nullopt, ""},
        {"5000", std::nullopt, ""},
        {"5000 ", std::nullopt, ""},
        {"5000\tabc", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_instance_file(c.content);
        ASSERT_EQ(parsed.has_value(), c.port.has_value()) << c.content;
        if (!parsed) continue;
        EXPECT_EQ(parsed->port, *c.port);
        EXPECT_EQ(parsed->token, c.token);
    }
}

TEST(HandOverRequest, TheLaunchSendsOnlyWhatTheListenerAccepts) {
    const std::string token(32, 'a');
    const std::string prefix = "AUTH " + token + " ";
    // The longest link that fits: the whole line, its line feed included, is at the limit.
    const std::string longest = "tavi://invite/" + std::string(REQUEST_LINE_LIMIT - prefix.size() - 1 - 14, 'x');
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        const char* name;
        std::optional<std::string> link;
        std::string sent_link;
        bool dropped;
    } cases[] = {
        {"no link", std::nullopt, "", false},
        {"plain link", "tavi://invite/abc", "tavi://invite/abc", false},
        {"line breaks removed", "tavi://invite/a\r\nAUTH x\n", "tavi://invite/aAUTH x", false},
        {"invalid byte replaced", "tavi://invite/\xFFz", "tavi://invite/" + replacement + "z", false},
        {"cut sequence replaced", "tavi://invite/\xC3", "tavi://invite/" + replacement, false},
        {"non-ASCII kept", "tavi://invite/\xC3\xA9", "tavi://invite/\xC3\xA9", false},
        {"longest that fits", longest, longest, false},
        {"one byte too long", longest + "x", "", true},
        {"too long once made valid", "tavi://invite/\xFF" + longest.substr(16), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HandOverLine line = hand_over_request(token, c.link);
        EXPECT_EQ(line.text, prefix + c.sent_link + "\n");
        EXPECT_EQ(line.link_dropped, c.dropped);
        EXPECT_LE(line.text.size(), REQUEST_LINE_LIMIT);
    }
}

TEST(HandOverRequest, ParsesTokenAndOptionalLink) {
    const struct {
        std::string_view line;
        bool valid;
        std::string_view token;
        std::optional<std::string> link;
    } cases[] = {
        {"AUTH tok tavi://invite/x\n", true, "tok", "tavi://invite/x"},
        {"AUTH tok   \r\n", true, "tok", std::nullopt},
        {"AUTH tok", true, "tok", std::nullopt},
        {"AUTH tok  spaced link  \n", true, "tok", "spaced link"},
        {"AUTH \n", true, "", std::nullopt},
        {"AUTH\n", false, "", std::nullopt},
        {"AUTHtok x\n", false, "", std::nullopt},
        {"auth tok x\n", false, "", std::nullopt},
        {" AUTH tok\n", false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto request = parse_hand_over_request(c.line);
        ASSERT_EQ(request.has_value(), c.valid) << c.line;
        if (!request) continue;
        EXPECT_EQ(request->token, c.token) << c.line;
        EXPECT_EQ(request->link, c.link) << c.line;
    }
}

// A running service in a temporary data folder, with the token it published.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        token = start_single_instance_service(proxy);
        ASSERT_TRUE(token);
        const auto rendezvous = parse_instance_file(read_state_file(INSTANCE_FILE).value_or(""));
        ASSERT_TRUE(rendezvous);
        port = rendezvous->port;
    }

    // Sends `request` on a fresh connection; the reply, or nullopt when the service closed the
    // connection without one.
    std::optional<std::string> exchange(std::string_view request) {
        auto stream = platform::TcpStream::connect_loopback(port, milliseconds(2000));
        EXPECT_TRUE(stream) << stream.error();
        if (!stream) return std::nullopt;
        (void)stream->set_timeouts(milliseconds(5000), milliseconds(5000));
        (void)stream->write_all(request);
        auto reply = stream->read_line(64);
        if (!reply || reply->empty()) return std::nullopt;
        return *reply;
    }

    // Hands over with generous time-outs: a test machine may be slow, the service is not.
    bool hand_over(const std::optional<std::string>& link) {
        return try_hand_over(link, HandOverTimeouts{milliseconds(2000), milliseconds(5000), milliseconds(5000)});
    }

    TempDataFolder data;
    std::shared_ptr<RecordingProxy> proxy = std::make_shared<RecordingProxy>();
    std::optional<std::string> token;
    uint16_t port = 0;
};

TEST_F(ServiceFixture, PublishesPortAndTokenInInstanceFile) {
    EXPECT_EQ(read_state_file(INSTANCE_FILE), std::to_string(port) + " " + *token + "\n");
    EXPECT_EQ(token->size(), 32u);
}

TEST_F(ServiceFixture, AcceptedHandOversShowTheWindowWithTheLinkOrNone) {
    ASSERT_TRUE(hand_over(std::string("tavi://invite/abc")));
    ASSERT_TRUE(hand_over(std::nullopt));
    ASSERT_TRUE(hand_over(std::string("tavi://invite/line\nfeed")));
    EXPECT_EQ(exchange("AUTH " + *token + "    \n"), "OK\n");
    ASSERT_TRUE(proxy->wait_for(4));
    const auto events = proxy->events();
    const std::optional<std::string> expected[] = {"tavi://invite/abc", std::nullopt, "tavi://invite/linefeed",
                                                   std::nullopt};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(std::holds_alternative<ShowWindow>(events[i]));
        EXPECT_EQ(std::get<ShowWindow>(events[i]).link, expected[i]) << i;
    }
}

TEST_F(ServiceFixture, RefusedRequestsGetNoReplyAndCauseNothing) {
    std::string wrong_byte = *token;
    wrong_byte[5] = wrong_byte[5] == 'a' ? 'b' : 'a';
    for (const std::string& request :
         {"AUTH " + wrong_byte + " tavi://invite/x\n", "AUTH " + token->substr(1) + "\n", "AUTH " + *token + "0\n",
          std::string("AUTH\n"), "auth " + *token + "\n", "AUTH" + *token + "\n", std::string("\n")}) {
        EXPECT_EQ(exchange(request), std::nullopt) << request;
    }
    // The service still answers afterwards, and nothing was posted before.
    ASSERT_TRUE(hand_over(std::nullopt));
    ASSERT_TRUE(proxy->wait_for(1));
    EXPECT_EQ(proxy->events().size(), 1u);
}

TEST_F(ServiceFixture, ASilentPeerIsDroppedAndTheNextOneServed) {
    auto silent = platform::TcpStream::connect_loopback(port, milliseconds(2000));
    ASSERT_TRUE(silent);
    (void)silent->set_timeouts(milliseconds(20000), milliseconds(20000));
    // Queued behind the silent peer; served once the listener gives up on it after 400 ms.
    auto next = std::async(std::launch::async, [this] { return hand_over(std::string("tavi://add/x")); });
    ASSERT_EQ(next.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(next.get());
    const auto closed = silent->read_line(64);
    EXPECT_TRUE(!closed || closed->empty()) << "the silent peer was closed without a reply";
}

TEST_F(ServiceFixture, SilentAndDrippingPeersNeitherDelayAHandOverNorOutliveTheirDeadline) {
    std::vector<platform::TcpStream> silent;
    for (int i = 0; i < 5; ++i) {
        auto stream = platform::TcpStream::connect_loopback(port, milliseconds(2000));
        ASSERT_TRUE(stream);
        silent.push_back(std::move(*stream));
    }
    auto dripping = platform::TcpStream::connect_loopback(port, milliseconds(2000));
    ASSERT_TRUE(dripping);
    ASSERT_TRUE(dripping->write_all("AUTH "));
    // One byte every 100 ms, each well within any wait for the next piece: only a deadline for the
    // whole line ends it. Stops at the first failed send, or after 20 s (a hang guard).
    std::promise<int> drip_sent;
    std::thread drip([&] {
        int sent = 0;
        while (sent < 200 && dripping->write_all("a")) {
            ++sent;
            std::this_thread::sleep_for(milliseconds(100));
        }
        drip_sent.set_value(sent);
    });
    // Served while all of them are still open: none of them is dropped before 400 ms.
    ASSERT_TRUE(hand_over(std::string("tavi://invite/first")));
    std::vector<const platform::TcpStream*> open;
    for (const auto& stream : silent) open.push_back(&stream);
    const auto closed = platform::wait_readable(nullptr, open, milliseconds(0));
    ASSERT_TRUE(closed);
    EXPECT_EQ(std::count(closed->streams.begin(), closed->streams.end(), true), 0)
        << "the hand-over waited until the silent peers were dropped";
    ASSERT_TRUE(proxy->wait_for(1));
    EXPECT_EQ(std::get<ShowWindow>(proxy->events()[0]).link, "tavi://invite/first");

    // The listener closes the dripping peer at its deadline; its later sends then fail.
    auto sent = drip_sent.get_future();
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    drip.join();
    EXPECT_LT(sent.get(), 20) << "the dripping peer was held for more than two seconds";
}

TEST_F(ServiceFixture, APeerThatNeverEndsItsLineIsCutOffAtTheLineLimit) {
    auto flood = platform::TcpStream::connect_loopback(port, milliseconds(2000));
    ASSERT_TRUE(flood);
    (void)flood->set_timeouts(milliseconds(20000), milliseconds(20000));
    // A valid start, then more than the limit without a line feed, fast enough that the
    // 400 ms wait for each piece never runs out.
    ASSERT_TRUE(flood->write_all("AUTH " + *token + " " + std::string(REQUEST_LINE_LIMIT, 'a')));
    const auto reply = flood->read_line(64);
    EXPECT_TRUE(!reply || reply->empty());
    ASSERT_TRUE(hand_over(std::nullopt));
    ASSERT_TRUE(proxy->wait_for(1));
    EXPECT_EQ(proxy->events().size(), 1u);
}

TEST(HandOver, NoInstanceFileOrOneThatNamesNothingMeansNoHandOver) {
    TempDataFolder data;
    EXPECT_FALSE(try_hand_over(std::nullopt));
    // A port that was just free: nothing listens there.
    uint16_t free_port = 0;
    {
        auto listener = platform::TcpListener::bind_loopback();
        ASSERT_TRUE(listener);
        free_port = listener->port().value();
    }
    for (const std::string& content : {std::to_string(free_port) + " 0123456789abcdef0123456789abcdef\n",
                                       std::string("garbage"), std::string("70000 tok\n")}) {
        ASSERT_TRUE(write_state_file(INSTANCE_FILE, content));
        EXPECT_FALSE(try_hand_over(std::string("tavi://invite/x"))) << content;
    }
}

TEST(HandOver, OnlyAnOkReplyTrimmedCountsAsAccepted) {
    TempDataFolder data;
    const struct {
        std::string_view reply;
        bool accepted;
    } cases[] = {
        {"OK\n", true}, {"OK   \r\n", true}, {" \tOK", true}, {"ok\n", false}, {"NO\n", false}, {"OK then\n", false},
    };
    for (const auto& c : cases) {
        auto listener = platform::TcpListener::bind_loopback();
        ASSERT_TRUE(listener);
        ASSERT_TRUE(write_state_file(INSTANCE_FILE, std::to_string(listener->port().value()) + " tok\n"));
        // A stand-in for a running client that reads the request and answers with the case's reply.
        auto server = std::async(std::launch::async, [&] {
            auto stream = listener->accept();
            if (!stream) return std::string("accept failed");
            (void)stream->set_timeouts(milliseconds(5000), milliseconds(5000));
            auto request = stream->read_line(1024);
            if (!c.reply.empty()) (void)stream->write_all(c.reply);
            return request.value_or("");
        });
        EXPECT_EQ(try_hand_over(std::string("tavi://x"),
                                HandOverTimeouts{milliseconds(2000), milliseconds(5000), milliseconds(5000)}),
                  c.accepted)
            << c.reply;
        ASSERT_EQ(server.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(server.get(), "AUTH tok tavi://x\n");
    }
}

// A stand-in for a running client that closes its first `unanswered` connections without a reply,
// having read the request or not, and answers "OK\n" after that. It records the requests it read
// in `requests`, to be looked at once it is gone.
class ClosingStandIn {
public:
    ClosingStandIn(int unanswered, bool read_first, std::vector<std::string>& requests)
        : requests_(requests), unanswered_(unanswered), read_first_(read_first) {
        auto listener = platform::TcpListener::bind_loopback();
        EXPECT_TRUE(listener);
        port = listener->port().value_or(0);
        serving_ = std::thread([this, listener = std::move(*listener)]() mutable { serve(listener); });
    }
    ~ClosingStandIn() {
        stop_ = true;
        serving_.join();
    }

    uint16_t port = 0;

private:
    void serve(platform::TcpListener& listener) {
        while (!stop_) {
            const auto ready = platform::wait_readable(&listener, {}, milliseconds(20));
            if (!ready || !ready->listener) continue;
            auto stream = listener.accept();
            if (!stream) continue;
            (void)stream->set_timeouts(milliseconds(5000), milliseconds(5000));
            if (!read_first_ && unanswered_-- > 0) continue;  // closed with the request unread
            requests_.push_back(stream->read_line(1024).value_or(""));
            if (read_first_ && unanswered_-- > 0) continue;
            (void)stream->write_all("OK\n");
        }
    }

    std::vector<std::string>& requests_;
    int unanswered_;
    const bool read_first_;
    std::atomic<bool> stop_{false};
    std::thread serving_;
};

TEST(HandOver, AConnectionClosedBeforeItsReplyIsTriedAgainUntilTheDeadline) {
    TempDataFolder data;
    const struct {
        int unanswered;
        bool read_first;
        bool accepted;
        size_t requests_read;
    } cases[] = {
        {1, true, true, 2},       // refused or dropped after the listener read the line
        {2, false, true, 1},      // dropped before it read the line: the launch may see a reset
        {1000, true, false, 0},   // never answered: a client of its own once the deadline has passed
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        bool accepted = false;
        std::vector<std::string> requests;
        {
            ClosingStandIn stand_in(c.unanswered, c.read_first, requests);
            ASSERT_TRUE(write_state_file(INSTANCE_FILE, std::to_string(stand_in.port) + " tok\n"));
            accepted = try_hand_over(std::string("tavi://x"), HandOverTimeouts{milliseconds(2000), milliseconds(400),
                                                                               milliseconds(5000), milliseconds(1500)});
        }
        EXPECT_EQ(accepted, c.accepted) << c.unanswered;
        if (c.accepted) {
            EXPECT_EQ(requests, std::vector<std::string>(c.requests_read, "AUTH tok tavi://x\n")) << c.unanswered;
        } else {
            EXPECT_GE(requests.size(), 3u) << "tried again";
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "gave up at the deadline";
        }
    }
}

// Posts like the real loop's proxy, but the first post holds the listener's thread, as a loaded
// machine may.
class SlowFirstPostProxy : public RecordingProxy {
public:
    void post_app_event(AppEvent event) override {
        if (!held_.exchange(true)) std::this_thread::sleep_for(milliseconds(900));
        RecordingProxy::post_app_event(std::move(event));
    }

private:
    std::atomic<bool> held_{false};
};

TEST(HandOverListener, ALineThatArrivedWhileTheListenerWasHeldIsServedPastItsDeadline) {
    TempDataFolder data;
    auto proxy = std::make_shared<SlowFirstPostProxy>();
    const auto token = start_single_instance_service(proxy);
    ASSERT_TRUE(token);
    const uint16_t port = parse_instance_file(read_state_file(INSTANCE_FILE).value_or(""))->port;
    auto late = platform::TcpStream::connect_loopback(port, milliseconds(2000));
    ASSERT_TRUE(late);
    (void)late->set_timeouts(milliseconds(20000), milliseconds(20000));
    std::this_thread::sleep_for(milliseconds(100));  // accepted: its 400 ms deadline runs
    auto first = platform::TcpStream::connect_loopback(port, milliseconds(2000));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->write_all("AUTH " + *token + " tavi://invite/first\n"));  // holds the listener
    std::this_thread::sleep_for(milliseconds(100));
    ASSERT_TRUE(late->write_all("AUTH " + *token + " tavi://invite/late\n"));  // in time, but unread until after
    EXPECT_EQ(late->read_line(64).value_or("(failed)"), "OK\n");
    ASSERT_TRUE(proxy->wait_for(2));
    EXPECT_EQ(std::get<ShowWindow>(proxy->events()[1]).link, "tavi://invite/late");
}

TEST(RemoveInstanceFile, DeletesOnlyTheFileThatHoldsThisRunsToken) {
    TempDataFolder data;
    ASSERT_TRUE(write_state_file(INSTANCE_FILE, "5000 othertoken\n"));
    remove_instance_file(std::string("mytoken"));
    remove_instance_file(std::nullopt);
    EXPECT_EQ(read_state_file(INSTANCE_FILE), "5000 othertoken\n");
    ASSERT_TRUE(write_state_file(INSTANCE_FILE, "5000 mytoken\n"));
    remove_instance_file(std::string("mytoken"));
    EXPECT_FALSE(read_state_file(INSTANCE_FILE));
}

}  // namespace
}  // namespace tavi
