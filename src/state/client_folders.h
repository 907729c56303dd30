#pragma once
// The folders this run keeps its files in, as one value: the platform's per-user folders
// (platform/folders.h) unless another value was chosen, as the tests do for a private folder.

#include <optional>
#include <string>

namespace tavi {

struct ClientFolders {
    std::string data;         // the state files and the log; created by each writer
    std::string web_profile;  // the web view's browser profile
    std::string web_cache;    // the web engine's cache, where the engine takes one apart from the profile
};

// The folders chosen, else the platform's. Safe from any thread.
ClientFolders client_folders();

// The folders for everything that asks from now on; nullopt goes back to the platform's.
void choose_client_folders(std::optional<ClientFolders> folders);

}  // namespace tavi
