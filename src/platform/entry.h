#pragma once
// The process entry of each operating system splits the command line with the platform's own
// rules (Windows: CommandLineToArgvW on the Unicode command line) and hands the arguments, the
// program's own path first, to run_client. Its result is the process's exit code.

#include <string>
#include <vector>

namespace tavi {

int run_client(std::vector<std::string> arguments);

}  // namespace tavi
