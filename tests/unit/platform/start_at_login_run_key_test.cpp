#include "platform/windows/start_at_login_run_key.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "fakes/recording_process_runner.h"
#include "platform/files.h"
#include "platform/start_at_login.h"
#include "platform_test_support.h"

namespace tavi::platform {
namespace {

using tavi::RecordingProcessRunner;

const std::string RUN_KEY_TEXT = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value is read through the registry functions, from this process's own registry (the
// test's Wine prefix); each test starts and ends without it. reg.exe only writes, and here it is
// recorded, not run.
class RunKey : public ::testing::Test {
protected:
    RunKey() { remove_value(); }
    ~RunKey() override { remove_value(); }

    static void remove_value() { RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_SUBKEY, L"Tavi"); }
    static void set_value(const std::wstring& data, DWORD type = REG_SZ) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, RUN_SUBKEY, L"Tavi", type, data.c_str(),
                                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    static std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    static constexpr const wchar_t* RUN_SUBKEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
};

TEST_F(RunKey, TheValueQuotesTheExecutableAndStartsItHidden) {
    EXPECT_EQ(run_value_command("C:\\Program Files\\Tavi\\tavi.exe"), "\"C:\\Program Files\\Tavi\\tavi.exe\" --hidden");
    EXPECT_EQ(program_of_command("\"C:\\a b\\tavi.exe\" --hidden"), "C:\\a b\\tavi.exe");
    EXPECT_EQ(program_of_command("C:\\x\\tavi.exe --hidden"), "C:\\x\\tavi.exe");
}

TEST_F(RunKey, AStringValueNamedTaviCountsAsOnAndAnExpandableOneIsReadExpanded) {
    RecordingProcessRunner reg;
    EXPECT_FALSE(starts_at_login(reg.runner()));
    set_value(L"\"C:\\a b\\tavi.exe\" --hidden");
    EXPECT_TRUE(starts_at_login(reg.runner()));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_SUBKEY, L"Tavi");
    // Another program that exists once the variable is expanded: left alone.
    set_value(L"\"%SystemRoot%\\system32\\kernel32.dll\" --hidden", REG_EXPAND_SZ);
    EXPECT_TRUE(starts_at_login(reg.runner()));
    correct_start_at_login("C:\\elsewhere\\tavi.exe", reg.runner());
    EXPECT_EQ(reg.runs, std::vector<std::string>{});
    set_value(L"not a string", REG_BINARY);
    EXPECT_FALSE(starts_at_login(reg.runner()));
    EXPECT_EQ(reg.runs, std::vector<std::string>{}) << "reading runs no program";
}

TEST_F(RunKey, SwitchingRunsAddOrDeleteAndReadsTheStateAfterwards) {
    RecordingProcessRunner reg;
    set_value(L"\"C:\\T\\tavi.exe\" --hidden");  // what the recorded add would have written
    EXPECT_EQ(set_start_at_login(true, "C:\\T\\tavi.exe", reg.runner()), true);
    EXPECT_EQ(reg.runs, (std::vector<std::string>{"reg.exe add|" + RUN_KEY_TEXT +
                                                  "|/v|Tavi|/t|REG_SZ|/d|\"C:\\T\\tavi.exe\" --hidden|/f"}));
    reg.runs.clear();
    remove_value();  // what the recorded delete would have done
    EXPECT_EQ(set_start_at_login(false, "C:\\T\\tavi.exe", reg.runner()), false);
    EXPECT_EQ(reg.runs, (std::vector<std::string>{"reg.exe delete|" + RUN_KEY_TEXT + "|/v|Tavi|/f"}));
}

TEST_F(RunKey, AValueNamingAMissingFormerPathIsRewrittenAndAnyOtherLeftAlone) {
    test::ScratchFolder copies;
    const std::string other = copies.file("other.exe");
    ASSERT_TRUE(write_file(other, "another copy"));
    const std::string here = copies.file("tavi.exe");
    const struct {
        std::optional<std::string> value;
        bool rewritten;
    } cases[] = {
        {std::nullopt, false},                               // no value: none made
        {run_value_command(other), false},                   // another copy that exists
        {run_value_command(here), false},                    // this copy already
        {run_value_command(copies.file("gone.exe")), true},  // a former place
    };
    for (const auto& c : cases) {
        remove_value();
        if (c.value) set_value(wide(*c.value));
        RecordingProcessRunner reg;
        correct_start_at_login(here, reg.runner());
        if (c.rewritten) {
            EXPECT_EQ(reg.runs, (std::vector<std::string>{"reg.exe add|" + RUN_KEY_TEXT + "|/v|Tavi|/t|REG_SZ|/d|" +
                                                          run_value_command(here) + "|/f"}));
        } else {
            EXPECT_EQ(reg.runs, std::vector<std::string>{}) << c.value.value_or("<none>");
        }
    }
}

}  // namespace
}  // namespace tavi::platform
