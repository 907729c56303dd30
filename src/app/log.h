#pragma once
// The client's one diagnostic output: tavi.log in the data folder, one line per message, no
// prefix. Callable from any thread; it never fails visibly.

#include <string_view>

namespace tavi {

void append_log(std::string_view message);

}  // namespace tavi
