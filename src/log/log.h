#pragma once
// The client's one diagnostic output: tavi.log in the data folder, one line per message, no
// prefix. Callable from any thread; it never fails visibly.

#include <string>
#include <string_view>

namespace tavi {

// Where the log is (it may not exist yet).
std::string log_file_path();

void append_log(std::string_view message);

}  // namespace tavi
