/*
 * Does nothing: the update returns at once and ignores its arguments.
 */
#include "platform/installation_entry.h"

namespace tavi::platform {

void update_installation_entry(const std::string&, std::string_view, const ProcessRunner&) {}

}  // namespace tavi::platform
