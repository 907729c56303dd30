#pragma once
// The base folders of the XDG base directory rules.

#include <optional>
#include <string>
#include <string_view>

namespace tavi::platform {

// $<variable> when it is absolute (a relative value is ignored, as the rules ask), else
// $HOME/<home_relative>; none without HOME.
std::optional<std::string> xdg_base_folder(std::string_view variable, std::string_view home_relative);

}  // namespace tavi::platform
