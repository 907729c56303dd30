/*
 * Checks where the data folder, the web profile and the web cache land for given environment
 * variables. A table of cases goes through one helper, which sets the variables of a case, asks
 * for the three folders and puts the old values back before the next case. Windows and the other
 * platforms have their own tables, since they read different variables.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform_test_support.h"

namespace tavi::test {
namespace {

// The per-user folders come from the environment; each case sets the variables it reads.
struct FolderCase {
    // A nullopt value stands for an absent variable; an empty string is a value of its own.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string data;
    std::string web_profile;
    std::string web_cache;
};

void expect_folders(const std::vector<FolderCase>& cases) {
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so its destructors restore the variables before the next
        // case. The unique_ptr is needed because ScopedEnv can be neither copied nor moved.
        std::vector<std::unique_ptr<ScopedEnv>> scoped;
        for (const auto& [name, value] : c.env) scoped.push_back(std::make_unique<ScopedEnv>(name, value));
        EXPECT_EQ(platform::data_folder(), c.data) << c.data;
        EXPECT_EQ(platform::web_profile_folder(), c.web_profile) << c.web_profile;
        EXPECT_EQ(platform::web_cache_folder(), c.web_cache) << c.web_cache;
    }
}

#ifdef _WIN32
TEST(UserFolders, AppDataHoldsTheDataAndLocalAppDataTheProfileElseTheCurrentFolder) {
    expect_folders({
        {{{"APPDATA", "C:\\Users\\a\\Roaming"}, {"LOCALAPPDATA", "C:\\Users\\a\\Local"}},
         "C:\\Users\\a\\Roaming\\Tavi",
         "C:\\Users\\a\\Local\\Tavi\\WebView2",
         "C:\\Users\\a\\Local\\Tavi\\WebView2"},
        {{{"APPDATA", "C:\\Users\\a\\Roaming"}, {"LOCALAPPDATA", std::nullopt}},
         "C:\\Users\\a\\Roaming\\Tavi",
         "C:\\Users\\a\\Roaming\\Tavi\\WebView2",
         "C:\\Users\\a\\Roaming\\Tavi\\WebView2"},
        {{{"APPDATA", std::nullopt}, {"LOCALAPPDATA", std::nullopt}},
         ".\\Tavi",
         ".\\Tavi\\WebView2",
         ".\\Tavi\\WebView2"},
    });
}
#else
// A relative or empty XDG value counts as absent and the folder under HOME is used. With nothing
// set, profile and cache would share ./Tavi/WebKit, so the cache goes one level deeper.
TEST(UserFolders, XdgFoldersWhenAbsoluteElseUnderHomeElseTheCurrentFolder) {
    expect_folders({
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/dat"}, {"XDG_CACHE_HOME", "/cch"}, {"HOME", "/home/a"}},
         "/cfg/Tavi",
         "/dat/Tavi/WebKit",
         "/cch/Tavi/WebKit"},
        {{{"XDG_CONFIG_HOME", "relative"}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", "rel"}, {"HOME", "/home/a"}},
         "/home/a/.config/Tavi",
         "/home/a/.local/share/Tavi/WebKit",
         "/home/a/.cache/Tavi/WebKit"},
        {{{"XDG_CONFIG_HOME", std::nullopt},
          {"XDG_DATA_HOME", std::nullopt},
          {"XDG_CACHE_HOME", std::nullopt},
          {"HOME", std::nullopt}},
         "./Tavi",
         "./Tavi/WebKit",
         "./Tavi/WebKit/cache"},
    });
}
#endif

}  // namespace
}  // namespace tavi::test
