#pragma once
// The update check: is a newer, different client published, and where are its files?

#include <optional>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "updater/update_info.h"
#include "updater/updater_env.h"

namespace tavi {

// Fetches the manifest from the effective manifest URL (falling back to the other built-in
// site), parses it and compares versions and digests. Every failure ends up in the result.
UpdateInfo check_for_update(const UpdaterEnv& env, const std::optional<std::string>& override_url);
UpdateInfo check_for_update(const Settings& settings, const std::optional<std::string>& override_url);

}  // namespace tavi
