#pragma once
// Text for the handles the parent process supplied. A GUI-subsystem program on Windows has no
// console of its own: without handles the text is dropped without error.

#include <string_view>

namespace tavi::platform {

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

}  // namespace tavi::platform
