#pragma once
// TCP on the IPv4 loopback address. Sockets are never inherited by child processes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavi::platform {

class TcpListener;
class TcpStream;

// Which of the waited-for sockets are ready to read (for the listener: to accept).
struct Readable {
    bool listener = false;
    std::vector<bool> streams;  // one for each stream waited for, in order
};

// Waits until `listener` (when given) has a connection to accept or one of `streams` has data,
// its peer's close or an error to read, at most `timeout` (negative: no limit). Several sockets
// on one thread: poll() on Linux, WSAPoll() on Windows. An interrupted wait returns with nothing
// ready.
Result<Readable> wait_readable(const TcpListener* listener, const std::vector<const TcpStream*>& streams,
                               std::chrono::milliseconds timeout);

class TcpStream {
public:
    struct Handle;
    explicit TcpStream(std::unique_ptr<Handle> handle);
    ~TcpStream();
    TcpStream(TcpStream&&) noexcept;
    TcpStream& operator=(TcpStream&&) noexcept;

    // Connects to 127.0.0.1:port, giving up after `timeout`.
    static Result<TcpStream> connect_loopback(uint16_t port, std::chrono::milliseconds timeout);

    // Read and write time-outs for every later call (zero: none).
    Status set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);

    // Sends all of `bytes`.
    Status write_all(std::string_view bytes);

    // Reads bytes up to and including the first line feed, or up to the peer's close, at most
    // `limit` bytes: `limit` bytes without a line feed among them are an error. A time-out or
    // reset is an error; after the peer's close the result is what remained (possibly empty).
    // Bytes after the line feed are kept for the next call.
    Result<std::string> read_line(size_t limit);

    // One read of what has arrived, never waiting (on a stream from accept_nowait): the bytes
    // read into `buffer`, 0 at the peer's close, none when nothing has arrived yet.
    Result<std::optional<size_t>> receive_nowait(char* buffer, size_t size);

private:
    friend Result<Readable> wait_readable(const TcpListener*, const std::vector<const TcpStream*>&,
                                          std::chrono::milliseconds);
    // One recv: at least one byte, or 0 at the peer's close.
    Result<size_t> receive(char* buffer, size_t size);

    std::unique_ptr<Handle> handle_;
    std::string buffered_;
};

class TcpListener {
public:
    struct Handle;
    explicit TcpListener(std::unique_ptr<Handle> handle);
    ~TcpListener();
    TcpListener(TcpListener&&) noexcept;
    TcpListener& operator=(TcpListener&&) noexcept;

    // Binds 127.0.0.1:0 with the largest listen backlog the system allows.
    static Result<TcpListener> bind_loopback();

    Result<uint16_t> port() const;

    // Waits for the next connection; the stream blocks, with the time-outs of set_timeouts.
    Result<TcpStream> accept();

    // The next pending connection without waiting, or none when there is none; the stream never
    // blocks: reads go through receive_nowait, and a write the socket cannot take at once fails.
    // A pending connection lost before its accept (reset by its peer) is passed over, so an error
    // is always the listener's own (descriptors exhausted, say).
    Result<std::optional<TcpStream>> accept_nowait();

private:
    friend Result<Readable> wait_readable(const TcpListener*, const std::vector<const TcpStream*>&,
                                          std::chrono::milliseconds);
    std::unique_ptr<Handle> handle_;
};

}  // namespace tavi::platform
