#include "platform/file_mode.h"

namespace tavi::platform {

// Windows decides whether a file may run from its name and its ACL, which a rename within the
// folder keeps; there is no mode to carry.
Status copy_file_mode(std::string_view, std::string_view) { return {}; }

}  // namespace tavi::platform
