// TCP on 127.0.0.1 with BSD sockets. Every socket is created close-on-exec (SOCK_CLOEXEC, also
// for accepted ones), and sends use MSG_NOSIGNAL so a closed peer is an error, not SIGPIPE.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/linux/unique_fd.h"
#include "platform/tcp.h"

namespace tavi::platform {

struct TcpStream::Handle {
    UniqueFd fd;
};

struct TcpListener::Handle {
    UniqueFd fd;
};

namespace {

// The kernel cuts a listen backlog to net.core.somaxconn; asking for that value itself gives the
// largest queue of pending connections the system allows (a burst of launches fills a smaller one).
int largest_listen_backlog() {
    const auto content = read_file("/proc/sys/net/core/somaxconn");
    const auto value = content ? text::parse_u32(text::trim(*content)) : std::nullopt;
    if (!value || *value > static_cast<uint32_t>(INT_MAX)) return SOMAXCONN;
    return std::max(static_cast<int>(*value), SOMAXCONN);
}

// A blocking call that ran into its SO_RCVTIMEO or SO_SNDTIMEO reports EAGAIN; call it a time-out.
std::unexpected<std::string> socket_error(int code) {
    if (code == EAGAIN || code == EWOULDBLOCK) code = ETIMEDOUT;
    return failure(system_error_text(code));
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

timeval to_timeval(std::chrono::milliseconds duration) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(duration.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>(duration.count() % 1000 * 1000);
    return value;
}

// Waits for a non-blocking connect to finish, at most until `timeout` has passed.
Status wait_connected(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) return failure(system_error_text(ETIMEDOUT));
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(remaining.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return socket_error(errno);
        if (ready == 0) return failure(system_error_text(ETIMEDOUT));
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return socket_error(errno);
        if (error != 0) return socket_error(error);
        return {};
    }
}

}  // namespace

TcpStream::TcpStream(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TcpStream::~TcpStream() = default;
TcpStream::TcpStream(TcpStream&&) noexcept = default;
TcpStream& TcpStream::operator=(TcpStream&&) noexcept = default;

Result<TcpStream> TcpStream::connect_loopback(uint16_t port, std::chrono::milliseconds timeout) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return socket_error(errno);
    const sockaddr_in address = loopback(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // An interrupted non-blocking connect goes on in the background, like one in progress.
        if (errno != EINPROGRESS && errno != EINTR) return socket_error(errno);
        if (auto connected = wait_connected(fd.get(), timeout); !connected) return failure(connected.error());
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return socket_error(errno);
    return TcpStream(std::make_unique<Handle>(Handle{std::move(fd)}));
}

Status TcpStream::set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) {
    const timeval read_value = to_timeval(read);
    const timeval write_value = to_timeval(write);
    if (::setsockopt(handle_->fd.get(), SOL_SOCKET, SO_RCVTIMEO, &read_value, sizeof read_value) != 0 ||
        ::setsockopt(handle_->fd.get(), SOL_SOCKET, SO_SNDTIMEO, &write_value, sizeof write_value) != 0) {
        return socket_error(errno);
    }
    return {};
}

Status TcpStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(handle_->fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return socket_error(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return {};
}

Result<std::optional<size_t>> TcpStream::receive_nowait(char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::recv(handle_->fd.get(), buffer, size, MSG_DONTWAIT);
        if (got >= 0) return std::optional<size_t>(static_cast<size_t>(got));
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<size_t>();
        if (errno != EINTR) return socket_error(errno);
    }
}

Result<size_t> TcpStream::receive(char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::recv(handle_->fd.get(), buffer, size, 0);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return socket_error(errno);
    }
}

TcpListener::TcpListener(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TcpListener::~TcpListener() = default;
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;

Result<TcpListener> TcpListener::bind_loopback() {
    // Non-blocking, so that accept_nowait never waits: a connection that poll() reported may be
    // gone (reset) by the time it is accepted. accept() waits in poll() instead.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return socket_error(errno);
    const sockaddr_in address = loopback(0);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return socket_error(errno);
    if (::listen(fd.get(), largest_listen_backlog()) != 0) return socket_error(errno);
    return TcpListener(std::make_unique<Handle>(Handle{std::move(fd)}));
}

Result<uint16_t> TcpListener::port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(handle_->fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return socket_error(errno);
    }
    return ntohs(address.sin_port);
}

namespace {

// Errors of one pending connection rather than of the listener: the peer reset it before it was
// accepted, or the network error it met is handed to accept (Linux does that). The next pending
// connection is tried, as for EINTR; only a failure of the listener itself is reported.
bool is_lost_connection(int error) {
    switch (error) {
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH: return true;
        default: return false;
    }
}

}  // namespace

Result<TcpStream> TcpListener::accept() {
    for (;;) {
        UniqueFd fd(::accept4(handle_->fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (fd.valid()) return TcpStream(std::make_unique<TcpStream::Handle>(TcpStream::Handle{std::move(fd)}));
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd entry{handle_->fd.get(), POLLIN, 0};
            if (::poll(&entry, 1, -1) < 0 && errno != EINTR) return socket_error(errno);
        } else if (errno != EINTR && !is_lost_connection(errno)) {
            return socket_error(errno);
        }
    }
}

Result<std::optional<TcpStream>> TcpListener::accept_nowait() {
    for (;;) {
        UniqueFd fd(::accept4(handle_->fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (fd.valid()) {
            return std::optional<TcpStream>(
                TcpStream(std::make_unique<TcpStream::Handle>(TcpStream::Handle{std::move(fd)})));
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<TcpStream>();
        if (errno != EINTR && !is_lost_connection(errno)) return failure(system_error_text(errno));
    }
}

Result<Readable> wait_readable(const TcpListener* listener, const std::vector<const TcpStream*>& streams,
                               std::chrono::milliseconds timeout) {
    std::vector<pollfd> entries;
    entries.reserve(streams.size() + 1);
    for (const TcpStream* stream : streams) entries.push_back({stream->handle_->fd.get(), POLLIN, 0});
    if (listener != nullptr) entries.push_back({listener->handle_->fd.get(), POLLIN, 0});
    const int wait = timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
    Readable readable;
    readable.streams.assign(streams.size(), false);
    if (::poll(entries.data(), entries.size(), wait) < 0) {
        if (errno == EINTR) return readable;
        return failure(system_error_text(errno));
    }
    for (size_t i = 0; i < streams.size(); ++i) readable.streams[i] = entries[i].revents != 0;
    if (listener != nullptr) readable.listener = entries.back().revents != 0;
    return readable;
}

}  // namespace tavi::platform
