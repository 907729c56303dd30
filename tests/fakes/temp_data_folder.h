#pragma once
// A fresh temporary folder that the per-user folders point into for the life of the object:
// the data folder and the web profile folder of both operating systems land inside it.

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace tavi {

class TempDataFolder {
public:
    TempDataFolder() {
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() /
                ("tavi-test-" + std::to_string(platform::process_id()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "APPDATA", "LOCALAPPDATA"}) {
            saved_[name] = platform::get_env(name);
            platform::set_env(name, root_.string());
        }
    }
    ~TempDataFolder() {
        for (const auto& [name, value] : saved_) platform::set_env(name, value);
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
        for (const auto& entry : std::filesystem::directory_iterator(platform::data_folder(), error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string pid_text() { return std::to_string(platform::process_id()); }

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tavi
