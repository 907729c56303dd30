#pragma once
// Reading one string value of the current user's registry through the registry functions, so
// that a query starts no program (reg.exe stays the tool that writes).

#include <optional>
#include <string>

namespace tavi::platform {

// The string data of `value_name` (nullptr: the key's default value) in the key `subkey` of
// HKEY_CURRENT_USER, as UTF-8: REG_SZ, or REG_EXPAND_SZ with its variables expanded, as the shell
// reads both; none when the key or value is missing, of another type, or unreadable.
std::optional<std::string> read_user_registry_string(const wchar_t* subkey, const wchar_t* value_name);

}  // namespace tavi::platform
