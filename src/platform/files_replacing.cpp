#include <string>

#include "platform/files.h"
#include "platform/process.h"

namespace tavi::platform {

Status write_file_replacing(std::string_view path, std::string_view content) {
    // The process id keeps two clients that write at the same moment off each other's file.
    const std::string temporary = std::string(path) + "." + std::to_string(process_id()) + ".tmp";
    // A file of that name from an earlier run with this id would keep its own mode; the new one
    // is created private.
    (void)remove_file(temporary);
    if (auto written = write_file(temporary, content); !written) {
        (void)remove_file(temporary);  // the write's failure is what is reported
        return written;
    }
    if (auto renamed = rename_replacing(temporary, path); !renamed) {
        (void)remove_file(temporary);  // the rename's failure is what is reported
        return renamed;
    }
    return {};
}

}  // namespace tavi::platform
