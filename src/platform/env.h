#pragma once
// Environment variables and the running program's own path.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavi::platform {

// The variable's value, or nullopt when it is unset or not valid Unicode.
std::optional<std::string> get_env(std::string_view name);

// The full path of the running executable as the system reports it (UTF-8; on Windows parts that
// are not valid Unicode become U+FFFD). The error is the system error text.
Result<std::string> executable_path();

}  // namespace tavi::platform

namespace tavi::platform {

// Sets or, with nullopt, removes a variable of this process's environment.
void set_env(std::string_view name, const std::optional<std::string>& value);

}  // namespace tavi::platform
