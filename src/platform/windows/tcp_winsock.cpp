// TCP on 127.0.0.1 with Winsock 2. Sockets are created with WSA_FLAG_NO_HANDLE_INHERIT and
// accepted ones are made non-inheritable, so no child process keeps a port open or a
// connection alive. Winsock is started once per process and never cleaned up.

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/tcp.h"
#include "platform/unique_handle.h"

namespace tavi::platform {

namespace {

struct SocketTraits {
    using Value = SOCKET;
    static constexpr Value invalid() { return INVALID_SOCKET; }
    static void close(SOCKET socket) { closesocket(socket); }
};

using Socket = UniqueHandle<SocketTraits>;

// Winsock reads SOMAXCONN as "the largest backlog the provider allows": a burst of launches
// fills a smaller queue, and the connections past it are refused.
constexpr int LISTEN_BACKLOG = SOMAXCONN;

std::unexpected<std::string> socket_error(int code) { return failure(system_error_text(code)); }
std::unexpected<std::string> last_socket_error() { return socket_error(WSAGetLastError()); }

Status start_winsock() {
    static const Status started = []() -> Status {
        WSADATA data;
        if (const int code = WSAStartup(MAKEWORD(2, 2), &data); code != 0) return socket_error(code);
        return {};
    }();
    return started;
}

Result<Socket> new_socket() {
    if (auto started = start_winsock(); !started) return failure(started.error());
    Socket socket(
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (!socket.valid()) return last_socket_error();
    return socket;
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

Status set_blocking(SOCKET socket, bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    if (ioctlsocket(socket, FIONBIO, &non_blocking) != 0) return last_socket_error();
    return {};
}

// Waits for a non-blocking connect to finish, at most `timeout`. select() reports a refused
// connection in the exception set and a completed one in the write set.
Status wait_connected(SOCKET socket, std::chrono::milliseconds timeout) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    const long long milliseconds = std::max<long long>(timeout.count(), 0);
    timeval limit{static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000 * 1000)};
    const int ready = select(0, nullptr, &writable, &failed, &limit);
    if (ready == SOCKET_ERROR) return last_socket_error();
    if (ready == 0) return socket_error(WSAETIMEDOUT);
    int error = 0;
    int length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        return last_socket_error();
    }
    if (error != 0) return socket_error(error);
    if (FD_ISSET(socket, &failed)) return socket_error(WSAECONNREFUSED);
    return {};
}

}  // namespace

struct TcpStream::Handle {
    Socket socket;
};

struct TcpListener::Handle {
    Socket socket;
};

TcpStream::TcpStream(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TcpStream::~TcpStream() = default;
TcpStream::TcpStream(TcpStream&&) noexcept = default;
TcpStream& TcpStream::operator=(TcpStream&&) noexcept = default;

Result<TcpStream> TcpStream::connect_loopback(uint16_t port, std::chrono::milliseconds timeout) {
    auto socket = new_socket();
    if (!socket) return failure(socket.error());
    if (auto set = set_blocking(socket->get(), false); !set) return failure(set.error());
    const sockaddr_in address = loopback(port);
    if (connect(socket->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return last_socket_error();
        if (auto connected = wait_connected(socket->get(), timeout); !connected) return failure(connected.error());
    }
    if (auto set = set_blocking(socket->get(), true); !set) return failure(set.error());
    return TcpStream(std::make_unique<Handle>(Handle{std::move(*socket)}));
}

Status TcpStream::set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) {
    const DWORD read_value = static_cast<DWORD>(std::max<long long>(read.count(), 0));
    const DWORD write_value = static_cast<DWORD>(std::max<long long>(write.count(), 0));
    const SOCKET socket = handle_->socket.get();
    if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&read_value), sizeof read_value) !=
            0 ||
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&write_value), sizeof write_value) !=
            0) {
        return last_socket_error();
    }
    return {};
}

Status TcpStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX));
        const int sent = send(handle_->socket.get(), bytes.data(), chunk, 0);
        if (sent == SOCKET_ERROR) return last_socket_error();
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return {};
}

Result<std::optional<size_t>> TcpStream::receive_nowait(char* buffer, size_t size) {
    const int got = recv(handle_->socket.get(), buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
    if (got != SOCKET_ERROR) return std::optional<size_t>(static_cast<size_t>(got));
    if (WSAGetLastError() == WSAEWOULDBLOCK) return std::optional<size_t>();
    return last_socket_error();
}

Result<size_t> TcpStream::receive(char* buffer, size_t size) {
    const int got = recv(handle_->socket.get(), buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
    if (got == SOCKET_ERROR) return last_socket_error();
    return static_cast<size_t>(got);
}

TcpListener::TcpListener(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TcpListener::~TcpListener() = default;
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;

Result<TcpListener> TcpListener::bind_loopback() {
    auto socket = new_socket();
    if (!socket) return failure(socket.error());
    const sockaddr_in address = loopback(0);
    if (bind(socket->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return last_socket_error();
    }
    if (listen(socket->get(), LISTEN_BACKLOG) != 0) return last_socket_error();
    // Non-blocking, so that accept_nowait never waits: a connection that WSAPoll reported may be
    // gone (reset) by the time it is accepted. accept() waits in WSAPoll instead.
    if (auto set = set_blocking(socket->get(), false); !set) return failure(set.error());
    return TcpListener(std::make_unique<Handle>(Handle{std::move(*socket)}));
}

Result<uint16_t> TcpListener::port() const {
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(handle_->socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return last_socket_error();
    }
    return ntohs(address.sin_port);
}

namespace {

// The next pending connection, not inheritable, or none when there is none. An accepted socket
// takes the listener's non-blocking mode. A connection its peer reset before it was accepted is
// passed over for the next one: that is no failure of the listener.
Result<std::optional<Socket>> accept_socket(SOCKET listener) {
    Socket socket(::accept(listener, nullptr, nullptr));
    while (!socket.valid() && WSAGetLastError() == WSAECONNRESET) socket.reset(::accept(listener, nullptr, nullptr));
    if (!socket.valid()) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) return std::optional<Socket>();
        return last_socket_error();
    }
    if (!SetHandleInformation(reinterpret_cast<HANDLE>(socket.get()), HANDLE_FLAG_INHERIT, 0)) {
        return failure(system_error_text(static_cast<int>(GetLastError())));
    }
    return std::optional<Socket>(std::move(socket));
}

}  // namespace

Result<std::optional<TcpStream>> TcpListener::accept_nowait() {
    auto socket = accept_socket(handle_->socket.get());
    if (!socket) return failure(socket.error());
    if (!*socket) return std::optional<TcpStream>();
    return std::optional<TcpStream>(
        TcpStream(std::make_unique<TcpStream::Handle>(TcpStream::Handle{std::move(**socket)})));
}

Result<TcpStream> TcpListener::accept() {
    for (;;) {
        auto socket = accept_socket(handle_->socket.get());
        if (!socket) return failure(socket.error());
        if (*socket) {
            if (auto set = set_blocking((*socket)->get(), true); !set) return failure(set.error());
            return TcpStream(std::make_unique<TcpStream::Handle>(TcpStream::Handle{std::move(**socket)}));
        }
        WSAPOLLFD entry{handle_->socket.get(), POLLRDNORM, 0};
        if (WSAPoll(&entry, 1, -1) == SOCKET_ERROR) return last_socket_error();
    }
}

Result<Readable> wait_readable(const TcpListener* listener, const std::vector<const TcpStream*>& streams,
                               std::chrono::milliseconds timeout) {
    std::vector<WSAPOLLFD> entries;
    entries.reserve(streams.size() + 1);
    for (const TcpStream* stream : streams) entries.push_back({stream->handle_->socket.get(), POLLRDNORM, 0});
    if (listener != nullptr) entries.push_back({listener->handle_->socket.get(), POLLRDNORM, 0});
    const INT wait = timeout.count() < 0 ? -1 : static_cast<INT>(std::min<long long>(timeout.count(), INT_MAX));
    Readable readable;
    readable.streams.assign(streams.size(), false);
    if (entries.empty()) {
        // WSAPoll refuses an empty set; nothing to wait for but the time.
        Sleep(static_cast<DWORD>(std::max<INT>(wait, 0)));
        return readable;
    }
    if (WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), wait) == SOCKET_ERROR) return last_socket_error();
    for (size_t i = 0; i < streams.size(); ++i) readable.streams[i] = entries[i].revents != 0;
    if (listener != nullptr) readable.listener = entries.back().revents != 0;
    return readable;
}

}  // namespace tavi::platform
