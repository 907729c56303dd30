#pragma once
// Replies to the page's native-capture requests. This client has no native capture, so both
// requests get a fixed negative answer, posted through the event-loop proxy at once (no thread:
// there is nothing to wait for, and a thread per request slowed every round trip of the bridge).

#include <cstdint>
#include <string_view>

#include "kits/app_event.h"

namespace tavi {

inline constexpr std::string_view CAPTURE_SOURCES_REPLY = R"({"ok":false,"sources":[]})";
inline constexpr std::string_view CAPTURE_START_REPLY = R"({"ok":false,"error":"unsupported"})";

// "cap:list": posts CAPTURE_SOURCES_REPLY under `id`.
void reply_capture_sources(ProxyRef proxy, uint64_t id);

// "cap:start:...": posts CAPTURE_START_REPLY under `id`.
void reply_capture_start(ProxyRef proxy, uint64_t id);

}  // namespace tavi
