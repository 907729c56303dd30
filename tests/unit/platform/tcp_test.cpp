#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "unit/platform/platform_test_support.h"

namespace tavi {
namespace {

using namespace std::chrono_literals;
using platform::TcpListener;
using platform::TcpStream;
using test::within_hang_guard;

constexpr auto CONNECT_TIMEOUT = 2000ms;

struct Connection {
    TcpListener listener;
    TcpStream client;
    TcpStream server;
};

// A listener with one client connected to it and the server side of that connection.
Connection connect_pair() {
    auto listener = TcpListener::bind_loopback();
    EXPECT_TRUE(listener.has_value()) << listener.error();
    const auto port = listener->port();
    EXPECT_TRUE(port.has_value()) << port.error();
    EXPECT_NE(*port, 0);
    return within_hang_guard([&] {
        auto client = TcpStream::connect_loopback(*port, CONNECT_TIMEOUT);
        EXPECT_TRUE(client.has_value()) << client.error();
        auto server = listener->accept();
        EXPECT_TRUE(server.has_value()) << server.error();
        return Connection{std::move(*listener), std::move(*client), std::move(*server)};
    });
}

TEST(Tcp, RequestAndReplyTravelBothWays) {
    Connection connection = connect_pair();
    ASSERT_TRUE(connection.client.set_timeouts(5000ms, 5000ms));
    ASSERT_TRUE(connection.server.set_timeouts(5000ms, 5000ms));
    within_hang_guard([&] {
        ASSERT_TRUE(connection.client.write_all("AUTH token tavi://invite/x\n").has_value());
        const auto request = connection.server.read_line(8192);
        ASSERT_TRUE(request.has_value()) << request.error();
        EXPECT_EQ(*request, "AUTH token tavi://invite/x\n");
        ASSERT_TRUE(connection.server.write_all("OK\n").has_value());
        const auto reply = connection.client.read_line(64);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(*reply, "OK\n");
    });
}

TEST(Tcp, ReadLineStopsAtTheFeedThePeersCloseOrTheLimit) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // sent one by one, then the sender closes
        size_t limit;
        std::vector<std::optional<std::string>> reads;  // nullopt: an error
    };
    const std::vector<Case> cases = {
        {"two lines in one piece", {"one\ntwo\n"}, 100, {"one\n", "two\n", ""}},
        {"line split across pieces", {"AU", "TH x", "\nrest"}, 100, {"AUTH x\n", "rest", ""}},
        {"no feed before close", {"no feed"}, 100, {"no feed", ""}},
        {"nothing before close", {}, 100, {""}},
        {"line exactly at the limit", {"abcdef\n"}, 7, {"abcdef\n", ""}},
        {"line over the limit", {"abcdefg\n"}, 7, {std::nullopt}},
        {"no feed within the limit", {"abc", "defgh"}, 4, {std::nullopt}},
        {"CR LF kept", {"OK \r\n"}, 100, {"OK \r\n", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection = connect_pair();
        within_hang_guard([&] {
            std::thread sender([&] {
                for (const auto& piece : c.pieces) {
                    EXPECT_TRUE(connection.server.write_all(piece).has_value());
                    std::this_thread::sleep_for(10ms);
                }
                TcpStream closing = std::move(connection.server);
            });
            for (const auto& expected : c.reads) {
                const auto line = connection.client.read_line(c.limit);
                if (expected) {
                    ASSERT_TRUE(line.has_value()) << line.error();
                    EXPECT_EQ(*line, *expected);
                } else {
                    EXPECT_FALSE(line.has_value()) << *line;
                }
            }
            sender.join();
        });
    }
}

TEST(Tcp, SilentPeerEndsTheReadWithATimeoutError) {
    Connection connection = connect_pair();
    ASSERT_TRUE(connection.client.set_timeouts(150ms, 150ms));
    const auto started = std::chrono::steady_clock::now();
    const auto line = within_hang_guard([&] { return connection.client.read_line(8192); });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(line.has_value());
    EXPECT_GE(waited, 100ms);
}

TEST(Tcp, ConnectingWhereNothingListensFails) {
    uint16_t port = 0;
    {
        auto listener = TcpListener::bind_loopback();
        ASSERT_TRUE(listener.has_value()) << listener.error();
        port = listener->port().value_or(0);
    }
    const auto client = within_hang_guard([&] { return TcpStream::connect_loopback(port, 200ms); });
    EXPECT_FALSE(client.has_value());
}

TEST(Tcp, WritingToAClosedPeerIsAnErrorNotASignal) {
    Connection connection = connect_pair();
    {
        TcpStream closing = std::move(connection.server);
    }
    const std::string block(65536, 'x');
    const auto failed = within_hang_guard([&] {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (!connection.client.write_all(block)) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    });
    EXPECT_TRUE(failed);
}

TEST(Tcp, ListeningPortIsNotKeptOpenByAChildProcess) {
    auto listener = TcpListener::bind_loopback();
    ASSERT_TRUE(listener.has_value()) << listener.error();
    const uint16_t port = listener->port().value_or(0);
    // A child that outlives the listener: had it inherited the socket, the port would still accept.
    ASSERT_TRUE(platform::start_detached(test::echo_args_path(), {"sleep", "1000"}, std::nullopt,
                                         platform::ConsoleWindow::Hidden)
                    .has_value());
    {
        TcpListener closing = std::move(*listener);
    }
    const auto client = within_hang_guard([&] { return TcpStream::connect_loopback(port, 500ms); });
    EXPECT_FALSE(client.has_value());
}

}  // namespace
}  // namespace tavi
