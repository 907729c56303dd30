#pragma once
// Replies to the page's native-capture requests. This client has no native capture, so both
// requests get a fixed negative answer, each from a thread of its own that owns its copy of the
// event-loop proxy and ends after one post.

#include <cstdint>
#include <string_view>

#include "kits/app_event.h"

namespace tavi {

inline constexpr std::string_view CAPTURE_SOURCES_REPLY = R"({"ok":false,"sources":[]})";
inline constexpr std::string_view CAPTURE_START_REPLY = R"({"ok":false,"error":"unsupported"})";

// "cap:list": sends CAPTURE_SOURCES_REPLY under `id` from a new thread and returns at once.
void reply_capture_sources(ProxyRef proxy, uint64_t id);

// "cap:start:...": sends CAPTURE_START_REPLY under `id` from a new thread and returns at once.
void reply_capture_start(ProxyRef proxy, uint64_t id);

}  // namespace tavi
