#pragma once
// A fresh temporary folder that the client's folders point into for the life of the object: the
// data folder is <root>/Tavi and the web profile folder <root>/Tavi/WebProfile.

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/process.h"
#include "state/client_folders.h"

namespace tavi {

class TempDataFolder {
public:
    TempDataFolder() {
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() /
                ("tavi-test-" + std::to_string(platform::process_id()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
        const std::string data = platform::join_path(root_.string(), "Tavi");
        choose_client_folders(
            ClientFolders{data, platform::join_path(data, "WebProfile"), platform::join_path(data, "WebCache")});
    }
    ~TempDataFolder() {
        choose_client_folders(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    std::string root() const { return root_.string(); }

    // Names in the data folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(client_folders().data, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string pid_text() { return std::to_string(platform::process_id()); }

private:
    std::filesystem::path root_;
};

}  // namespace tavi
