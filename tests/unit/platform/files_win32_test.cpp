// The Windows file helpers: where a path's root ends, folders made below a share or a \\?\ prefix,
// and the system's error texts kept whole.

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/windows/path_root.h"
#include "unit/platform/platform_test_support.h"

namespace tavi {
namespace {

// Each path is cut at the returned length, so a wrong length shows up as readable text. For
// \\server\share the root is the whole path; with neither drive nor share in front the length is 0
// and the root is empty.
TEST(PathRoot, EndsAfterTheDriveOrTheShare) {
    const struct {
        std::wstring_view path;
        std::wstring_view root;
    } cases[] = {
        {L"C:\\Users\\x", L"C:"},
        {L"c:/Users/x", L"c:"},
        {L"\\\\server\\share\\Roaming\\Tavi", L"\\\\server\\share"},
        {L"//server/share/Roaming", L"//server/share"},
        {L"\\\\server\\share", L"\\\\server\\share"},
        {L"\\\\server", L"\\\\server"},
        {L"\\\\?\\C:\\long\\path", L"\\\\?\\C:"},
        {L"\\\\.\\C:\\device\\path", L"\\\\.\\C:"},
        {L"\\\\?\\UNC\\server\\share\\Roaming", L"\\\\?\\UNC\\server\\share"},
        {L"\\\\?\\unc\\server\\share", L"\\\\?\\unc\\server\\share"},
        {L"relative\\path", L""},
        {L"\\on\\the\\current\\drive", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.path.substr(0, platform::path_root_length(c.path)), c.root)
            << std::string(c.path.begin(), c.path.end());
    }
}

TEST(CreateFolders, MakesEveryFolderBelowALongPathPrefix) {
    test::ScratchFolder scratch;
    // Windows takes a path behind this prefix literally, without normalising it, so the separators
    // must be backslashes. None of a, b and c exists yet, so all three have to be made.
    const std::string nested = "\\\\?\\" + scratch.text() + "\\a\\b\\c";
    const Status made = platform::create_folders(nested);
    ASSERT_TRUE(made) << made.error();
    // The lookup uses the plain path, which names the same folder without the prefix.
    EXPECT_EQ(platform::file_kind(scratch.file("a\\b\\c")), platform::FileKind::Directory);
}

TEST(SystemErrorText, KeepsTheMessageWholeUpToItsFinalPeriod) {
    const std::string text = platform::system_error_text(2);  // ERROR_FILE_NOT_FOUND
    EXPECT_TRUE(text.ends_with(". (os error 2)")) << text;
    // System messages end in a line break, which would otherwise stand before the number.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavi
