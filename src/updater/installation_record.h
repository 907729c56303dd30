#pragma once
// The record of an installation in progress. The loader files are swapped in before the
// executable, and a desktop module is bound to the build of its executable: an installation
// that fails or is killed between the two would leave a new module beside the old executable,
// a pair that does not start. So while the swaps run, "<executable>.installing" holds the digest
// of the executable being installed and the installing process's id and start time (an id alone
// may have passed to another process since); it is created afresh, never through whatever held
// its name. The installation removes it when the executable is in place. A start that finds the
// record, no installer running and
// an executable of another digest moves the loader backups back, so the folder holds the old
// pair again.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavi {

// "<executable>.installing", beside the executable.
std::string installation_record_path(std::string_view executable);

// Written before the first swap; an error here stops the installation before anything moved.
[[nodiscard]] Status record_installation(std::string_view executable, std::string_view new_executable_sha256);

// Removes the record (a failure is ignored: the next start sees the recorded executable in
// place and removes it then).
void end_installation_record(std::string_view executable);

// Moves "<target>.old" back onto each target that has one. Stops at the first failure.
[[nodiscard]] Status restore_backups(const std::vector<std::string>& targets);

// At start-up: when a record is left and the executable is not the recorded one, restores the
// backups of `loader_targets` and removes the record. Gives false when the record stays (a
// restore failed, or the installing process still runs), in which case the loader backups must
// be kept.
bool settle_interrupted_installation(std::string_view executable, const std::vector<std::string>& loader_targets);

}  // namespace tavi
