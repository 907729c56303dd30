#include "platform/linux/url_scheme_xdg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/recording_process_runner.h"
#include "fakes/temp_data_folder.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace tavi::platform {
namespace {

using tavi::RecordingProcessRunner;
using tavi::TempDataFolder;

TEST(DesktopEntry, TheProgramIsQuotedOnlyWhereTheDesktopEntryRulesAskAndPercentIsDoubled) {
    const struct {
        std::string_view program;
        std::string_view exec_line;
    } cases[] = {
        {"/opt/tavi/tavi", R"(Exec=/opt/tavi/tavi -- %u)"},
        {"/opt/-x,y=z:@+/тави", R"(Exec=/opt/-x,y=z:@+/тави -- %u)"},
        {"/opt/100%/tavi", R"(Exec=/opt/100%%/tavi -- %u)"},
        {"/home/a b/tavi", R"(Exec="/home/a b/tavi" -- %u)"},
        {"/home/a 50%/tavi", R"(Exec="/home/a 50%%/tavi" -- %u)"},
        {"/opt/it's/tavi", R"(Exec="/opt/it's/tavi" -- %u)"},
        {"/opt/~x/<a>|b&c;d*e?f#g(h)/tavi", R"(Exec="/opt/~x/<a>|b&c;d*e?f#g(h)/tavi" -- %u)"},
        // Quoting escapes ", `, $ and \ with a backslash; the file format then doubles every
        // backslash once more.
        {R"(/opt/"q"/tavi)", R"(Exec="/opt/\\"q\\"/tavi" -- %u)"},
        {"/opt/$HOME`x`/tavi", R"(Exec="/opt/\\$HOME\\`x\\`/tavi" -- %u)"},
        {R"(/opt/back\slash/tavi)", R"(Exec="/opt/back\\\\slash/tavi" -- %u)"},
        {"/opt/new\nline/tavi", R"(Exec="/opt/new\nline/tavi" -- %u)"},
        {"/opt/tab\there/tavi", R"(Exec="/opt/tab\there/tavi" -- %u)"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop_entry_exec_line(c.program), c.exec_line) << c.program;

    const std::string entry = desktop_entry_text("/opt/tavi/tavi");
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/tavi;\n"), std::string::npos);
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
}

class XdgRegistration : public ::testing::Test {
protected:
    std::string entry_path() const { return platform::join_path(folder, URL_HANDLER_DESKTOP_ENTRY); }

    TempDataFolder data;
    std::string folder = platform::join_path(data.root(), "applications");
};

TEST_F(XdgRegistration, WritesTheEntryAndMakesItTheDefault) {
    RecordingProcessRunner xdg;
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, xdg.runner());
    EXPECT_EQ(xdg.runs, (std::vector<std::string>{"xdg-mime query|default|x-scheme-handler/tavi",
                                                  "xdg-mime default|tavi-url-handler.desktop|x-scheme-handler/tavi"}));
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text("/opt/tavi/tavi"));
}

TEST_F(XdgRegistration, TheEntryIsPrivateEvenOverALeftoverTemporaryFileOfThisProcessId) {
    // A run killed between write and rename, whose process id this run has now, left its
    // temporary file readable by all; the entry written through it must not take that mode.
    ASSERT_TRUE(create_folders(folder));
    const std::string leftover = entry_path() + "." + std::to_string(process_id()) + ".tmp";
    ASSERT_TRUE(write_file(leftover, "[Desktop Entry]\nExec=/elsewhere\n"));
    namespace fs = std::filesystem;
    fs::permissions(leftover, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);

    RecordingProcessRunner xdg;
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, xdg.runner());

    EXPECT_EQ(read_file(entry_path()).value_or(""), desktop_entry_text("/opt/tavi/tavi"));
    EXPECT_EQ(fs::status(entry_path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(XdgRegistration, WritesNothingWhenTheDefaultEntryRunsThisExecutable) {
    RecordingProcessRunner first;
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, first.runner());

    RecordingProcessRunner again;
    again.output_of["query"] = "tavi-url-handler.desktop\n";
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, again.runner());
    EXPECT_EQ(again.runs.size(), 1u);

    // Moved executable, or another handler made the default: registered again.
    RecordingProcessRunner moved;
    moved.output_of["query"] = "tavi-url-handler.desktop\n";
    register_url_scheme_with_xdg("/usr/local/tavi/tavi", folder, moved.runner());
    EXPECT_EQ(moved.runs.size(), 2u);
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text("/usr/local/tavi/tavi"));

    RecordingProcessRunner other_default;
    other_default.output_of["query"] = "other-chat.desktop\n";
    register_url_scheme_with_xdg("/usr/local/tavi/tavi", folder, other_default.runner());
    EXPECT_EQ(other_default.runs.size(), 2u);
}

TEST_F(XdgRegistration, RemovalTakesOnlyAHandlerThatLeadsToThisExecutable) {
    RecordingProcessRunner xdg;
    register_url_scheme_with_xdg("/opt/other/tavi", folder, xdg.runner());
    remove_url_scheme_from_xdg("/usr/lib/tavi/tavi", folder);
    EXPECT_EQ(read_file(entry_path()).value_or(""), desktop_entry_text("/opt/other/tavi")) << "another copy's stays";

    remove_url_scheme_from_xdg("/opt/other/tavi", folder);
    EXPECT_FALSE(std::filesystem::exists(entry_path()));

    // Named through the alias: the entry and the alias go.
    const std::string executable = "/opt/a b/tavi";
    register_url_scheme_with_xdg(executable, folder, xdg.runner());
    const std::string alias = handler_alias_path(folder);
    ASSERT_EQ(read_file(entry_path()).value_or(""), desktop_entry_text(alias));
    remove_url_scheme_from_xdg(executable, folder);
    EXPECT_FALSE(std::filesystem::exists(entry_path()));
    EXPECT_FALSE(std::filesystem::is_symlink(alias));
    EXPECT_EQ(xdg.runs.size(), 4u) << "removal runs no program";
}

TEST_F(XdgRegistration, AnExecutablePathThatALauncherCannotStartIsNamedThroughTheAlias) {
    const std::string alias = handler_alias_path(folder);
    EXPECT_EQ(alias, platform::join_path(platform::join_path(data.root(), "Tavi"), "tavi-url-handler"));
    const std::string executable = "/opt/a b/100%/tavi";

    RecordingProcessRunner first;
    register_url_scheme_with_xdg(executable, folder, first.runner());
    EXPECT_EQ(first.runs.size(), 2u);
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text(alias));
    EXPECT_EQ(std::filesystem::read_symlink(alias).string(), executable);

    RecordingProcessRunner again;
    again.output_of["query"] = "tavi-url-handler.desktop\n";
    register_url_scheme_with_xdg(executable, folder, again.runner());
    EXPECT_EQ(again.runs.size(), 1u) << "the entry and the alias are current";

    // The alias leads elsewhere (another copy registered through it last): pointed back.
    std::filesystem::remove(alias);
    std::filesystem::create_symlink("/elsewhere/tavi", alias);
    RecordingProcessRunner repointed;
    repointed.output_of["query"] = "tavi-url-handler.desktop\n";
    register_url_scheme_with_xdg(executable, folder, repointed.runner());
    EXPECT_EQ(repointed.runs.size(), 2u);
    EXPECT_EQ(std::filesystem::read_symlink(alias).string(), executable);

    // A plain path is named directly again.
    RecordingProcessRunner plain;
    plain.output_of["query"] = "tavi-url-handler.desktop\n";
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, plain.runner());
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text("/opt/tavi/tavi"));
}

}  // namespace
}  // namespace tavi::platform
