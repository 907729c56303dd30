#include "state/client_folders.h"

#include <mutex>
#include <utility>

#include "platform/folders.h"

namespace tavi {
namespace {

std::mutex chosen_mutex;
std::optional<ClientFolders> chosen;

}  // namespace

ClientFolders client_folders() {
    {
        std::lock_guard lock(chosen_mutex);
        if (chosen) return *chosen;
    }
    return {platform::data_folder(), platform::web_profile_folder(), platform::web_cache_folder()};
}

void choose_client_folders(std::optional<ClientFolders> folders) {
    std::lock_guard lock(chosen_mutex);
    chosen = std::move(folders);
}

}  // namespace tavi
