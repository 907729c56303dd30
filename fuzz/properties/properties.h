#pragma once
// The properties each fuzz target holds the code to, one check per target. A check takes one
// input and returns the empty string when every property holds, else what broke. The libFuzzer
// drivers abort on a broken property; the unit tests run every committed corpus and regression
// input through the same checks.

#include <string>
#include <string_view>

namespace tavi::fuzz {

std::string check_text(std::string_view input);
std::string check_json_escape(std::string_view input);
std::string check_manifest(std::string_view input);
std::string check_window_placement(std::string_view input);
std::string check_command_line(std::string_view input);
std::string check_server_address(std::string_view input);
std::string check_dispatcher(std::string_view input);
std::string check_hand_over_line(std::string_view input);
std::string check_desktop_exec(std::string_view input);

}  // namespace tavi::fuzz
