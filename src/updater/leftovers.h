#pragma once
// Start-up clean-up: removes what an earlier installation left beside the executable, the
// ".old" backups (still in use while the previous process ends, so usually gone one start
// later), a staged ".update" of a failed swap and ".part" names. First it settles an
// installation that was interrupted while swapping (see installation_record.h).

#include <string_view>

namespace tavi {

// Runs on the main thread before anything else; never fails and reports nothing.
void remove_update_leftovers();

// The same for the executable at `executable`. Only regular files are deleted: a folder or a
// link of a left-over's name is left alone.
void remove_update_leftovers_beside(std::string_view executable);

}  // namespace tavi
