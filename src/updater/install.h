#pragma once
// Installation by file swap: each verified download is staged as "<target>.update" beside its
// target, the target is kept as "<target>.old", and the staged file takes the target's name.
// All moves stay within one folder. Windows lets a running executable or loaded library be
// renamed though not deleted or overwritten; Linux lets it be replaced by a rename.

#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/update_info.h"
#include "updater/updater_env.h"

namespace tavi {

// Downloads and verifies the changed loader files and the executable, then swaps the loader
// files in and the executable last. Where the loader is bound to its build, a failed swap puts
// the loader files swapped so far back, so the folder keeps a pair that starts, and a kill
// mid-swap is settled by the next start (see installation_record.h). Gives the installed
// executable's path. Refused for a package-managed copy (package/package_managed.h), whose folder
// belongs to the package manager, before anything is downloaded; checks still report what is
// published.
Result<std::string> apply_update(const UpdaterEnv& env, const UpdateInfo& info);

// Moves `staged` onto `target`, keeping the previous target as "<target>.old". On Linux the
// backup is a second name of the old file and one rename replaces the target, so the name holds
// a working file at every instant; on Windows the old file must be moved away first. When the
// final move fails, the target is as it was and no backup is left.
[[nodiscard]] Status install_file(const std::string& target, const std::string& staged);

// Starts the executable with the one argument "--post-update-cleanup" in its own folder, not
// waited for.
[[nodiscard]] Status relaunch(const UpdaterEnv& env, const std::string& executable);

}  // namespace tavi
