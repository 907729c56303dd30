/*
 * Checks how a suggested download name becomes a file in a folder. Each suggestion is first
 * cleaned by safe_download_name, then reserve_download_path is called repeatedly with the same
 * folder and name. A reservation leaves a regular file behind, so the next one has to choose
 * another name. The tests look at the names that result: their length, their encoding, their
 * extension and their number.
 */
#include "platform/linux/download_names.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/files.h"
#include "unit/platform/platform_test_support.h"

namespace tavi {
namespace {

// The limit counts bytes and not letters: 200 letters of two bytes already take 400.
constexpr size_t NAME_MAX_BYTES = 255;

std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// With no slash, rfind gives npos, which wraps to 0 when 1 is added, so the whole text is
// returned.
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(ReserveDownloadPath, ANameTooLongForTheFileSystemIsShortenedKeepingItsExtension) {
    struct Case {
        std::string suggested;
        std::string extension;  // what the saved names end with
    };
    const std::vector<Case> cases = {
        {repeated("a", 300) + ".pdf", ".pdf"},
        {repeated("ж", 200) + ".tar.gz", ".tar.gz"},  // two bytes a letter: cut between letters
        {repeated("€", 100), ""},                      // three bytes a letter, no extension
        {"report" + repeated(".x", 200), ".x"},        // a dotted "extension" longer than a name keeps only its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suggested.substr(0, 20));
        test::ScratchFolder folder;
        const std::string name = platform::safe_download_name(c.suggested);
        std::vector<std::string> saved;
        for (int i = 0; i < 3; ++i) {
            const auto path = platform::reserve_download_path(folder.text(), name);
            ASSERT_TRUE(path);
            saved.push_back(base_name(*path));
            EXPECT_EQ(platform::file_kind(*path), platform::FileKind::Regular);
        }
        EXPECT_NE(saved[0], saved[1]);
        EXPECT_NE(saved[1], saved[2]);
        for (const std::string& file : saved) {
            EXPECT_LE(file.size(), NAME_MAX_BYTES) << file;
            // Sizes from 248 to 255 pass, so a name may lose no more than it must, with a little
            // room for a cut between letters.
            EXPECT_GT(file.size(), NAME_MAX_BYTES - 8) << file;
            EXPECT_TRUE(text::is_valid_utf8(file)) << file;
            EXPECT_TRUE(file.ends_with(c.extension)) << file;
        }
        // The third reservation carries the number 2, as the first has none, and the number has to
        // fit within the limit too.
        EXPECT_TRUE(saved[2].ends_with(" (2)" + c.extension)) << saved[2];
    }
}

TEST(ReserveDownloadPath, ANameThatFitsIsKeptAndNumberedAfterItsStem) {
    test::ScratchFolder folder;
    const std::string name = platform::safe_download_name("../dir/.report.tar.gz");
    EXPECT_EQ(name, "report.tar.gz");
    EXPECT_EQ(base_name(*platform::reserve_download_path(folder.text(), name)), "report.tar.gz");
    // The number goes before the whole of ".tar.gz" and not just before ".gz".
    EXPECT_EQ(base_name(*platform::reserve_download_path(folder.text(), name)), "report (1).tar.gz");
}

}  // namespace
}  // namespace tavi
