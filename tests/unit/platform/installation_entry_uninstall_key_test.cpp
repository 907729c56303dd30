/*
 * Checks that an update refreshes the uninstall entry only when that entry belongs to the running
 * copy. A recording runner takes the place of reg.exe: it is given the text of the query, and the
 * tests then read the recorded command lines. The parser that takes a value out of such query text
 * is tested on its own as well.
 */
#include "platform/windows/installation_entry_uninstall_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "fakes/recording_process_runner.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/installation_entry.h"
#include "platform_test_support.h"

namespace tavi::platform {
namespace {

using tavi::RecordingProcessRunner;

const std::string KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavi";

// Lays the text out as reg.exe prints it: a blank line, the key, then name, type and data set
// apart by four spaces. An empty location leaves the data column empty.
std::string location_query(std::string_view location) {
    return "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavi\r\n"
           "    InstallLocation    REG_SZ    " +
           std::string(location) + "\r\n\r\n";
}

// The parameter is unsigned char because toupper is undefined for negative values, which a plain
// char may hold.
std::string upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

TEST(UninstallEntry, AnUpdateOfTheInstalledCopyWritesTheNewVersionAndTheSizeOfItsFiles) {
    test::ScratchFolder installed;
    const std::string executable = installed.file("tavi.exe");
    ASSERT_TRUE(write_file(executable, std::string(3000, 'x')));
    ASSERT_TRUE(write_file(installed.file("WebView2Loader.dll"), std::string(2000, 'x')));
    // What the update leaves until the next start is not part of the installation.
    ASSERT_TRUE(write_file(installed.file("tavi.exe.old"), std::string(900000, 'x')));
    const std::string folder = *parent_folder(executable);

    const struct {
        std::string query;
        bool written;
    } cases[] = {
        {location_query(folder), true},
        {location_query(upper(folder) + "\\"), true},  // the registry's spelling of the same folder
        {location_query("C:\\Elsewhere\\Tavi"), false},            // another installation: a portable copy
        {location_query(""), false},
        {"", false},                                               // no entry
    };
    for (const auto& c : cases) {
        RecordingProcessRunner reg;
        reg.output_of["query"] = c.query;
        update_installation_entry(executable, "0.6.0", reg.runner());
        // Stops here on an empty list, since the next line reads its first element.
        ASSERT_FALSE(reg.runs.empty());
        EXPECT_EQ(reg.runs[0], "reg.exe query|" + KEY + "|/v|InstallLocation");
        if (!c.written) {
            // Other commands may follow the query; only writing to the registry is ruled out for a
            // foreign or absent entry.
            for (const std::string& run : reg.runs) EXPECT_FALSE(run.starts_with("reg.exe add")) << c.query << run;
            continue;
        }
        // A lower bound: the two writes must come right after the query, and further runs may
        // follow.
        ASSERT_GE(reg.runs.size(), 3u) << c.query;
        EXPECT_EQ(reg.runs[1], "reg.exe add|" + KEY + "|/v|DisplayVersion|/t|REG_SZ|/d|0.6.0|/f");
        // The value is in whole KiB, rounded down: 3000 + 2000 = 5000 bytes, and 5000 / 1024 =
        // 4.88 gives 4. Counting tavi.exe.old too would give 905000 / 1024, so 883.
        EXPECT_EQ(reg.runs[2], "reg.exe add|" + KEY + "|/v|EstimatedSize|/t|REG_DWORD|/d|4|/f");  // 5000 bytes
    }
}

TEST(UninstallEntry, TheQueryOutputGivesTheStringValueOrNone) {
    EXPECT_EQ(registry_string_from_query(location_query("C:\\a b\\Tavi"), "InstallLocation"), "C:\\a b\\Tavi");
    // The name matches in any letter case, as registry names do, and a line may end in \n alone.
    EXPECT_EQ(registry_string_from_query("    installlocation    REG_SZ    C:\\T\n", "InstallLocation"), "C:\\T");
    // The whole name has to match, not just its beginning.
    EXPECT_EQ(registry_string_from_query("    InstallLocationOld    REG_SZ    C:\\T\n", "InstallLocation"),
              std::nullopt);
    EXPECT_EQ(registry_string_from_query("    InstallLocation    REG_EXPAND_SZ    C:\\T\n", "InstallLocation"),
              std::nullopt);
    EXPECT_EQ(registry_string_from_query("", "InstallLocation"), std::nullopt);
}

}  // namespace
}  // namespace tavi::platform
