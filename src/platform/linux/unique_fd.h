#pragma once
// The owner of a POSIX file descriptor (files, pipes, sockets, memory files): closed once.

#include <unistd.h>

#include "platform/unique_handle.h"

namespace tavi::platform {

struct FdTraits {
    using Value = int;
    static constexpr int invalid() { return -1; }
    static bool is_valid(int fd) { return fd >= 0; }
    static void close(int fd) { ::close(fd); }
};

using UniqueFd = UniqueHandle<FdTraits>;

}  // namespace tavi::platform
