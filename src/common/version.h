#pragma once

#include <string_view>

namespace tavi {

inline constexpr std::string_view APP_VERSION = "0.5.0";

}  // namespace tavi
