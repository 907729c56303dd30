#pragma once
// The XDG base directories, for the Linux backend's files that live in them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavi::platform {

// $<variable> when it is absolute, else $HOME/<home_relative>; none without HOME. A relative
// value is ignored, as the XDG base directory rules ask.
std::optional<std::string> xdg_folder(std::string_view variable, std::string_view home_relative);

// The absolute folders of the colon-separated list in $<variable>, in order; `defaults` (the same
// form) when the variable is unset or names none.
std::vector<std::string> xdg_folder_list(std::string_view variable, std::string_view defaults);

}  // namespace tavi::platform
