#pragma once
// Web key-code names ("KeyV", "Digit1", "F5", "ShiftLeft", ...) to Windows virtual-key codes, the
// codes the key reader polls. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavi {

// The virtual-key code for a push-to-talk key name, compared exactly and case-sensitively; none
// for a name outside the mapping (such a key never reads as pressed).
std::optional<uint8_t> ptt_key_to_virtual_key(std::string_view name);

}  // namespace tavi
