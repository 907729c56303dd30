#include "log/log.h"

#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "state/client_folders.h"

namespace tavi {

namespace {

constexpr std::string_view LOG_FILE_NAME = "tavi.log";

}  // namespace

std::string log_file_path() { return platform::join_path(client_folders().data, LOG_FILE_NAME); }

void append_log(std::string_view message) {
    const std::string folder = client_folders().data;
    // The log is best effort: a client that cannot write it runs on without one.
    (void)platform::create_folders(folder);
    std::string line(message);
    line.push_back('\n');
    (void)platform::append_file(platform::join_path(folder, LOG_FILE_NAME), line);
}

}  // namespace tavi
