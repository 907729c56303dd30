#pragma once
// Helpers of the platform tests: a scratch folder, an environment variable set for one scope, the
// path of the echo_args test program, netstrings, and a hang guard.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace tavi::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("tavi-platform-" + std::to_string(platform::process_id()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string text() const { return utf8(path_); }
    std::string file(std::string_view name) const { return platform::join_path(text(), name); }

    static std::string utf8(const std::filesystem::path& path) {
        const std::u8string bytes = path.u8string();
        return std::string(bytes.begin(), bytes.end());
    }

private:
    std::filesystem::path path_;
};

class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), saved_(platform::get_env(name_)) {
        platform::set_env(name_, value);
    }
    ~ScopedEnv() { platform::set_env(name_, saved_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentDirectory() { std::filesystem::current_path(saved_); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// The file name of a program: ".exe" appended on Windows.
inline std::string program_file_name(std::string_view stem) { return std::string(stem) + TAVI_TEST_EXE_SUFFIX; }

// echo_args is built next to the test binary.
inline std::string echo_args_path() {
    const auto exe = platform::executable_path();
    if (!exe) return "echo_args-unlocatable";
    return platform::join_path(platform::parent_folder(*exe).value_or("."), program_file_name("echo_args"));
}

inline std::string netstrings(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += std::to_string(item.size()) + ":" + item + ",";
    return out;
}

// The items of a run of netstrings; nullopt when the text is not one.
inline std::optional<std::vector<std::string>> parse_netstrings(std::string_view text) {
    std::vector<std::string> items;
    while (!text.empty()) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        size_t size = 0;
        for (const char digit : text.substr(0, colon)) {
            if (digit < '0' || digit > '9') return std::nullopt;
            size = size * 10 + static_cast<size_t>(digit - '0');
        }
        if (text.size() < colon + 1 + size + 1 || text[colon + 1 + size] != ',') return std::nullopt;
        items.emplace_back(text.substr(colon + 1, size));
        text.remove_prefix(colon + 1 + size + 1);
    }
    return items;
}

// Runs `body` on a worker thread and gives its result. A body that has not returned after a
// minute cannot be cancelled, so the whole test binary ends with a message instead of hanging.
template <class Body>
auto within_hang_guard(Body body) -> decltype(body()) {
    auto future = std::async(std::launch::async, std::move(body));
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "hang guard: %s did not finish within 60 seconds\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::fflush(stderr);
        std::_Exit(1);
    }
    return future.get();
}

}  // namespace tavi::test
