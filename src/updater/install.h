#pragma once
// Installation by file swap: each verified download is staged as "<target>.update" beside its
// target, the target is kept as "<target>.old", and the staged file takes the target's name.
// All moves stay within one folder, where a running executable or loaded library may be
// renamed though not deleted or overwritten.

#include <string>

#include "common/result.h"
#include "updater/update_info.h"
#include "updater/updater_env.h"

namespace tavi {

// Downloads, verifies and swaps in the changed loader files, then the executable. Gives the
// installed executable's path.
Result<std::string> apply_update(const UpdaterEnv& env, const UpdateInfo& info);

// Moves `staged` onto `target`, keeping the previous target as "<target>.old". When the second
// move fails the backup is put back, so the target name always holds a working file.
[[nodiscard]] Status install_file(const std::string& target, const std::string& staged);

// Starts the executable with the one argument "--post-update-cleanup" in its own folder, not
// waited for.
[[nodiscard]] Status relaunch(const UpdaterEnv& env, const std::string& executable);

}  // namespace tavi
