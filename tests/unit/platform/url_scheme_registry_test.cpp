/*
 * Checks when the tavi scheme is registered or removed on Windows, and with which reg.exe
 * commands. A test puts the open command straight into the current user's registry, calls the
 * register or remove function with a recording runner, and compares the recorded runs. What the
 * function decides thus depends on the value set before the call.
 */
#include "platform/url_scheme_handler.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "fakes/recording_process_runner.h"

namespace tavi::platform {
namespace {

using tavi::RecordingProcessRunner;

// The command value is read through the registry functions, from this process's own registry
// (the test's Wine prefix); each test starts and ends without the key.
class RegistryRegistration : public ::testing::Test {
protected:
    // Clearing before as well as after keeps a run that was killed from leaving its value to the
    // next. The result is ignored, since a missing key is the usual case.
    RegistryRegistration() { RegDeleteTreeW(HKEY_CURRENT_USER, SCHEME_SUBKEY); }
    ~RegistryRegistration() override { RegDeleteTreeW(HKEY_CURRENT_USER, SCHEME_SUBKEY); }

    // Creates the missing keys on the way. The size counts the terminating null, so an empty
    // command is stored as 2 bytes. A failed assertion leaves only this helper, not the calling
    // test.
    static void set_command(const std::wstring& command) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, COMMAND_SUBKEY, nullptr, REG_SZ, command.c_str(),
                                  static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    static constexpr const wchar_t* SCHEME_SUBKEY = L"Software\\Classes\\tavi";
    static constexpr const wchar_t* COMMAND_SUBKEY = L"Software\\Classes\\tavi\\shell\\open\\command";
};

TEST_F(RegistryRegistration, WritesTheFourValuesWithTheLinkAfterTheOptionsEnd) {
    RecordingProcessRunner reg;
    register_url_scheme_handler("C:\\Program Files\\Tavi\\tavi.exe", reg.runner());
    EXPECT_EQ(
        reg.runs,
        (std::vector<std::string>{
            R"(reg.exe add|HKCU\Software\Classes\tavi|/ve|/d|URL:Tavi Protocol|/f)",
            R"(reg.exe add|HKCU\Software\Classes\tavi|/v|URL Protocol|/d||/f)",
            R"(reg.exe add|HKCU\Software\Classes\tavi\DefaultIcon|/ve|/d|C:\Program Files\Tavi\tavi.exe,0|/f)",
            R"(reg.exe add|HKCU\Software\Classes\tavi\shell\open\command|/ve|/d|"C:\Program Files\Tavi\tavi.exe" -- "%1"|/f)",
        }));
}

TEST_F(RegistryRegistration, RunsNothingWhenTheCommandAlreadyNamesThisExecutable) {
    // Longer than the first read's buffer, and not ASCII.
    const std::string folder = "C:\\" + std::string(300, 'x') + "\\т";
    const std::wstring wide_folder = L"C:\\" + std::wstring(300, L'x') + L"\\\u0442";
    // The path has 314 characters and the quotes and arguments add 10, so the value is 324
    // characters long before its null.
    set_command(L"\"" + wide_folder + L"\\tavi.exe\" -- \"%1\"");
    EXPECT_TRUE(url_scheme_handler_is_current(folder + "\\tavi.exe"));
    RecordingProcessRunner reg;
    register_url_scheme_handler(folder + "\\tavi.exe", reg.runner());
    EXPECT_EQ(reg.runs, std::vector<std::string>{});

    // The old form without "--", or another folder, is rewritten.
    for (const wchar_t* old : {L"\"C:\\Tavi\\tavi.exe\" \"%1\"", L"\"D:\\Old\\tavi.exe\" -- \"%1\""}) {
        set_command(old);
        RecordingProcessRunner stale;
        register_url_scheme_handler("C:\\Tavi\\tavi.exe", stale.runner());
        // All four values are written again, not just the command that differs.
        EXPECT_EQ(stale.runs.size(), 4u);
    }
}

TEST_F(RegistryRegistration, RemovalDeletesTheKeyOnlyWhenItsCommandNamesThisExecutable) {
    const struct {
        const wchar_t* command;
        size_t runs;
    } cases[] = {
        {L"\"C:\\Tavi\\tavi.exe\" -- \"%1\"", 1},
        {L"\"D:\\Other\\tavi.exe\" -- \"%1\"", 0},
        {L"", 0},
    };
    for (const auto& c : cases) {
        set_command(c.command);
        RecordingProcessRunner reg;
        remove_url_scheme_handler("C:\\Tavi\\tavi.exe", reg.runner());
        // Stops the test on a wrong count, so that runs[0] below exists.
        ASSERT_EQ(reg.runs.size(), c.runs);
        if (c.runs == 1) {
            EXPECT_EQ(reg.runs[0], R"(reg.exe delete|HKCU\Software\Classes\tavi|/f)");
        }
    }
    // The last case left an empty command behind; the key itself has to go to test its absence.
    RegDeleteTreeW(HKEY_CURRENT_USER, SCHEME_SUBKEY);
    RecordingProcessRunner none;
    remove_url_scheme_handler("C:\\Tavi\\tavi.exe", none.runner());
    EXPECT_EQ(none.runs, std::vector<std::string>{}) << "no key: nothing to remove";
}

}  // namespace
}  // namespace tavi::platform
