#include "platform/url_scheme_handler.h"

#include <gtest/gtest.h>

#include "fakes/recording_process_runner.h"

namespace tavi::platform {
namespace {

using tavi::RecordingProcessRunner;

TEST(RegistryRegistration, WritesTheFourValuesWithTheLinkAfterTheOptionsEnd) {
    RecordingProcessRunner reg;
    register_url_scheme_handler("C:\\Program Files\\Tavi\\tavi.exe", reg.runner());
    EXPECT_EQ(reg.runs, (std::vector<std::string>{
                            R"(reg.exe query|HKCU\Software\Classes\tavi\shell\open\command|/ve)",
                            R"(reg.exe add|HKCU\Software\Classes\tavi|/ve|/d|URL:Tavi Protocol|/f)",
                            R"(reg.exe add|HKCU\Software\Classes\tavi|/v|URL Protocol|/d||/f)",
                            R"(reg.exe add|HKCU\Software\Classes\tavi\DefaultIcon|/ve|/d|C:\Program Files\Tavi\tavi.exe,0|/f)",
                            R"(reg.exe add|HKCU\Software\Classes\tavi\shell\open\command|/ve|/d|"C:\Program Files\Tavi\tavi.exe" -- "%1"|/f)",
                        }));
}

TEST(RegistryRegistration, OnlyQueriesWhenTheCommandAlreadyNamesThisExecutable) {
    RecordingProcessRunner reg;
    reg.output_of["query"] =
        "\r\nHKEY_CURRENT_USER\\Software\\Classes\\tavi\\shell\\open\\command\r\n"
        "    (Default)    REG_SZ    \"C:\\Tavi\\tavi.exe\" -- \"%1\"\r\n\r\n";
    register_url_scheme_handler("C:\\Tavi\\tavi.exe", reg.runner());
    EXPECT_EQ(reg.runs.size(), 1u);

    // The old form without "--", or another folder, is rewritten.
    for (const char* old : {"\"C:\\Tavi\\tavi.exe\" \"%1\"", "\"D:\\Old\\tavi.exe\" -- \"%1\""}) {
        RecordingProcessRunner stale;
        stale.output_of["query"] = std::string("    (Default)    REG_SZ    ") + old + "\r\n";
        register_url_scheme_handler("C:\\Tavi\\tavi.exe", stale.runner());
        EXPECT_EQ(stale.runs.size(), 5u) << old;
    }
}

TEST(RegistryRegistration, RemovalDeletesTheKeyOnlyWhenItsCommandNamesThisExecutable) {
    const struct {
        const char* command;
        size_t runs;
    } cases[] = {
        {"\"C:\\Tavi\\tavi.exe\" -- \"%1\"", 2},
        {"\"D:\\Other\\tavi.exe\" -- \"%1\"", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
        RecordingProcessRunner reg;
        reg.output_of["query"] = std::string("    (Default)    REG_SZ    ") + c.command + "\r\n";
        remove_url_scheme_handler("C:\\Tavi\\tavi.exe", reg.runner());
        ASSERT_EQ(reg.runs.size(), c.runs) << c.command;
        if (c.runs == 2) {
            EXPECT_EQ(reg.runs[1], R"(reg.exe delete|HKCU\Software\Classes\tavi|/f)");
        }
    }
}

}  // namespace
}  // namespace tavi::platform
