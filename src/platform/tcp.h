#pragma once
// TCP on the IPv4 loopback address. Sockets are never inherited by child processes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavi::platform {

class TcpStream {
public:
    struct Handle;
    explicit TcpStream(std::unique_ptr<Handle> handle);
    ~TcpStream();
    TcpStream(TcpStream&&) noexcept;
    TcpStream& operator=(TcpStream&&) noexcept;

    // Connects to 127.0.0.1:port, giving up after `timeout`.
    static Result<TcpStream> connect_loopback(uint16_t port, std::chrono::milliseconds timeout);

    // Read and write time-outs for every later call (zero: none); false when they could not be set.
    bool set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);

    // Sends all of `bytes`.
    Status write_all(std::string_view bytes);

    // Reads bytes up to and including the first line feed, or up to the peer's close, at most
    // `limit` bytes: `limit` bytes without a line feed among them are an error. A time-out or
    // reset is an error; after the peer's close the result is what remained (possibly empty).
    // Bytes after the line feed are kept for the next call.
    Result<std::string> read_line(size_t limit);

private:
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

    // Binds 127.0.0.1:0 with a listen backlog of 128.
    static Result<TcpListener> bind_loopback();

    Result<uint16_t> port() const;
    Result<TcpStream> accept();

private:
    std::unique_ptr<Handle> handle_;
};

}  // namespace tavi::platform
