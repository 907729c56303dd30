#pragma once
// Carries a file's access mode over to another file, so that a freshly downloaded program that
// replaces an installed one can be started like it.
//
// Linux:   the permission bits (the execute bits in particular) of `from` are set on `to`.
// Windows: nothing to carry; always succeeds.

#include <string_view>

#include "common/result.h"

namespace tavi::platform {

Status copy_file_mode(std::string_view from, std::string_view to);

}  // namespace tavi::platform
