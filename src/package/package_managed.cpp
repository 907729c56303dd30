#include "package/package_managed.h"

#include <optional>

#include "platform/files.h"
#include "platform/folders.h"

namespace tavi {

bool is_package_managed(const std::string& executable) {
    const std::optional<std::string> folder = platform::parent_folder(executable);
    return folder && platform::file_kind(platform::join_path(*folder, std::string(PACKAGE_MANAGED_MARKER))) ==
                         platform::FileKind::Regular;
}

}  // namespace tavi
