#pragma once
// The base folders of the XDG base directory rules.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavi::platform {

// $<variable> when it is absolute (a relative value is ignored, as the rules ask), else
// $HOME/<home_relative>; none without HOME.
std::optional<std::string> xdg_base_folder(std::string_view variable, std::string_view home_relative);

// The absolute folders of the colon-separated list in $<variable>, in order; `defaults` (the same
// form) when the variable is unset or names none.
std::vector<std::string> xdg_base_folder_list(std::string_view variable, std::string_view defaults);

}  // namespace tavi::platform
