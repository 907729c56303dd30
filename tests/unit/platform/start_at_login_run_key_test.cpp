#include "platform/windows/start_at_login_run_key.h"

#include <gtest/gtest.h>

#include "fakes/recording_process_runner.h"
#include "platform/files.h"
#include "platform/start_at_login.h"
#include "platform_test_support.h"

namespace tavi::platform {
namespace {

using tavi::RecordingProcessRunner;

const std::string RUN_KEY_TEXT = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string query_output(std::string_view data) {
    return "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n    Tavi    REG_SZ    " +
           std::string(data) + "\r\n\r\n";
}

TEST(RunKey, TheValueQuotesTheExecutableAndStartsItHidden) {
    EXPECT_EQ(run_value_command("C:\\Program Files\\Tavi\\tavi.exe"), "\"C:\\Program Files\\Tavi\\tavi.exe\" --hidden");
    EXPECT_EQ(program_of_command("\"C:\\a b\\tavi.exe\" --hidden"), "C:\\a b\\tavi.exe");
    EXPECT_EQ(program_of_command("C:\\x\\tavi.exe --hidden"), "C:\\x\\tavi.exe");
}

TEST(RunKey, TheQueryOutputGivesTheValueOrNone) {
    EXPECT_EQ(run_value_from_query(query_output("\"C:\\a b\\tavi.exe\" --hidden")), "\"C:\\a b\\tavi.exe\" --hidden");
    EXPECT_EQ(run_value_from_query("\n    TAVI    REG_SZ    x.exe\n"), "x.exe") << "names ignore case";
    EXPECT_EQ(run_value_from_query("\n    TaviOther    REG_SZ    x.exe\n"), std::nullopt);
    EXPECT_EQ(run_value_from_query("\n    Tavi    REG_EXPAND_SZ    x.exe\n"), std::nullopt);
    EXPECT_EQ(run_value_from_query(""), std::nullopt);
}

TEST(RunKey, SwitchingRunsAddOrDeleteThenAQueryForTheStateAfterwards) {
    RecordingProcessRunner reg;
    reg.output_of["query"] = query_output("\"C:\\T\\tavi.exe\" --hidden");
    EXPECT_EQ(set_start_at_login(true, "C:\\T\\tavi.exe", reg.runner()), true);
    EXPECT_EQ(reg.runs, (std::vector<std::string>{
                            "reg.exe add|" + RUN_KEY_TEXT + "|/v|Tavi|/t|REG_SZ|/d|\"C:\\T\\tavi.exe\" --hidden|/f",
                            "reg.exe query|" + RUN_KEY_TEXT + "|/v|Tavi"}));
    reg.runs.clear();
    reg.output_of["query"] = "";
    EXPECT_EQ(set_start_at_login(false, "C:\\T\\tavi.exe", reg.runner()), false);
    EXPECT_EQ(reg.runs, (std::vector<std::string>{"reg.exe delete|" + RUN_KEY_TEXT + "|/v|Tavi|/f",
                                                  "reg.exe query|" + RUN_KEY_TEXT + "|/v|Tavi"}));
}

TEST(RunKey, AValueNamingAMissingFormerPathIsRewrittenAndAnyOtherLeftAlone) {
    test::ScratchFolder copies;
    const std::string other = copies.file("other.exe");
    ASSERT_TRUE(write_file(other, "another copy"));
    const std::string here = copies.file("tavi.exe");
    const struct {
        std::string query;
        bool rewritten;
    } cases[] = {
        {"", false},                                               // no value: none made
        {query_output(run_value_command(other)), false},           // another copy that exists
        {query_output(run_value_command(here)), false},            // this copy already
        {query_output(run_value_command(copies.file("gone.exe"))), true},  // a former place
    };
    for (const auto& c : cases) {
        RecordingProcessRunner reg;
        reg.output_of["query"] = c.query;
        correct_start_at_login(here, reg.runner());
        const bool added = reg.runs.size() == 2 && reg.runs[1].starts_with("reg.exe add|");
        EXPECT_EQ(added, c.rewritten) << c.query;
        if (added) {
            EXPECT_NE(reg.runs[1].find("|/d|" + run_value_command(here) + "|"), std::string::npos);
        }
        EXPECT_LE(reg.runs.size(), c.rewritten ? 2u : 1u);
    }
}

}  // namespace
}  // namespace tavi::platform
