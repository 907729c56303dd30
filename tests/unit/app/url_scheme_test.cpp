/*
 * Checks both ways of registering the tavi scheme: registry values set through reg.exe, and a
 * desktop entry file made the default through xdg-mime. RecordingRunner stands in for the process
 * runner, so a test prepares the query answer, calls the registration and then compares the
 * recorded runs. Both registrations query first, and that answer helps decide whether anything is
 * written. The xdg tests also read back the entry file in a temporary folder.
 */
#include "app/url_scheme.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/temp_data_folder.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace tavi {
namespace {

// Records every run as "program arg|arg|..." and answers each program with the output given.
struct RecordingRunner {
    std::vector<std::string> runs;
    // Has to be filled before the registration runs, since each answer is looked up at the moment
    // of the call.
    std::map<std::string, std::string> output_of;  // by the first argument: "query", "add", ...

    // The returned function holds a pointer to this object, so the recorder must outlive it and
    // must not be moved while it is in use.
    ProcessRunner runner() {
        return [this](const std::string& program, const std::vector<std::string>& arguments)
                   -> Result<platform::ProcessOutput> {
            std::string line = program;
            // A space precedes the first argument and a bar each later one, so an empty argument
            // stays visible: "/d", "", "/f" is recorded as "/d||/f".
            for (size_t i = 0; i < arguments.size(); ++i) line += (i == 0 ? " " : "|") + arguments[i];
            runs.push_back(line);
            // operator[] yields an empty string for a first argument with no prepared answer, so
            // such a run gets a result with empty text, not an error.
            return platform::ProcessOutput{0, output_of[arguments.empty() ? "" : arguments[0]], ""};
        };
    }
};

TEST(RegistryRegistration, WritesTheFourValuesWithTheLinkAfterTheOptionsEnd) {
    RecordingRunner reg;
    register_url_scheme_in_registry("C:\\Program Files\\Tavi\\tavi.exe", reg.runner());
    EXPECT_EQ(reg.runs, (std::vector<std::string>{
                            R"(reg.exe query|HKCU\Software\Classes\tavi\shell\open\command|/ve)",
                            R"(reg.exe add|HKCU\Software\Classes\tavi|/ve|/d|URL:Tavi Protocol|/f)",
                            R"(reg.exe add|HKCU\Software\Classes\tavi|/v|URL Protocol|/d||/f)",
                            R"(reg.exe add|HKCU\Software\Classes\tavi\DefaultIcon|/ve|/d|C:\Program Files\Tavi\tavi.exe,0|/f)",
                            R"(reg.exe add|HKCU\Software\Classes\tavi\shell\open\command|/ve|/d|"C:\Program Files\Tavi\tavi.exe" -- "%1"|/f)",
                        }));
}

TEST(RegistryRegistration, OnlyQueriesWhenTheCommandAlreadyNamesThisExecutable) {
    RecordingRunner reg;
    reg.output_of["query"] =
        "\r\nHKEY_CURRENT_USER\\Software\\Classes\\tavi\\shell\\open\\command\r\n"
        "    (Default)    REG_SZ    \"C:\\Tavi\\tavi.exe\" -- \"%1\"\r\n\r\n";
    register_url_scheme_in_registry("C:\\Tavi\\tavi.exe", reg.runner());
    // The single run is the query itself; a full registration makes five, the query and four adds.
    EXPECT_EQ(reg.runs.size(), 1u);

    // The old form without "--", or another folder, is rewritten.
    for (const char* old : {"\"C:\\Tavi\\tavi.exe\" \"%1\"", "\"D:\\Old\\tavi.exe\" -- \"%1\""}) {
        RecordingRunner stale;
        stale.output_of["query"] = std::string("    (Default)    REG_SZ    ") + old + "\r\n";
        register_url_scheme_in_registry("C:\\Tavi\\tavi.exe", stale.runner());
        EXPECT_EQ(stale.runs.size(), 5u) << old;
    }
}

// Traced for one quote character: quoting turns " into \", and doubling the backslash gives \\". A
// lone backslash becomes two, then four. A percent sign is doubled because % starts a field code
// such as the closing %u, and a real line break comes out as the two characters \n, which keeps
// Exec on one line.
TEST(DesktopEntry, TheExecutableIsQuotedByTheDesktopEntryRules) {
    const struct {
        std::string_view executable;
        std::string_view exec_line;
    } cases[] = {
        {"/opt/tavi/tavi", R"(Exec="/opt/tavi/tavi" -- %u)"},
        {"/home/a b/tavi", R"(Exec="/home/a b/tavi" -- %u)"},
        {"/opt/100%/tavi", R"(Exec="/opt/100%%/tavi" -- %u)"},
        // Quoting escapes ", `, $ and \ with a backslash; the file format then doubles every
        // backslash once more.
        {R"(/opt/"q"/tavi)", R"(Exec="/opt/\\"q\\"/tavi" -- %u)"},
        {"/opt/$HOME`x`/tavi", R"(Exec="/opt/\\$HOME\\`x\\`/tavi" -- %u)"},
        {R"(/opt/back\slash/tavi)", R"(Exec="/opt/back\\\\slash/tavi" -- %u)"},
        {"/opt/new\nline/tavi", R"(Exec="/opt/new\nline/tavi" -- %u)"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop_entry_exec_line(c.executable), c.exec_line) << c.executable;

    const std::string entry = desktop_entry_text("/opt/tavi/tavi");
    // The line breaks on both sides make this match a whole line, not part of a longer one.
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/tavi;\n"), std::string::npos);
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
}

class XdgRegistration : public ::testing::Test {
protected:
    std::string entry_path() const { return platform::join_path(folder, URL_HANDLER_DESKTOP_ENTRY); }

    // Must stay declared before folder, whose initializer calls data.root(); members are
    // initialized in declaration order.
    TempDataFolder data;
    std::string folder = platform::join_path(data.root(), "applications");
};

TEST_F(XdgRegistration, WritesTheEntryAndMakesItTheDefault) {
    RecordingRunner xdg;
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, xdg.runner());
    EXPECT_EQ(xdg.runs, (std::vector<std::string>{"xdg-mime query|default|x-scheme-handler/tavi",
                                                  "xdg-mime default|tavi-url-handler.desktop|x-scheme-handler/tavi"}));
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text("/opt/tavi/tavi"));
}

TEST_F(XdgRegistration, WritesNothingWhenTheDefaultEntryRunsThisExecutable) {
    RecordingRunner first;
    // This run leaves an entry file for /opt/tavi/tavi in the folder; the later runs in this test
    // build on it.
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, first.runner());

    RecordingRunner again;
    again.output_of["query"] = "tavi-url-handler.desktop\n";
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, again.runner());
    EXPECT_EQ(again.runs.size(), 1u);

    // Moved executable, or another handler made the default: registered again.
    RecordingRunner moved;
    moved.output_of["query"] = "tavi-url-handler.desktop\n";
    // The query still names our entry, but the file on disk holds the old path, so the path alone
    // forces the second run.
    register_url_scheme_with_xdg("/usr/local/tavi/tavi", folder, moved.runner());
    EXPECT_EQ(moved.runs.size(), 2u);
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text("/usr/local/tavi/tavi"));

    RecordingRunner other_default;
    other_default.output_of["query"] = "other-chat.desktop\n";
    // Now the file already matches the path, and only the foreign default in the query answer
    // causes the second run.
    register_url_scheme_with_xdg("/usr/local/tavi/tavi", folder, other_default.runner());
    EXPECT_EQ(other_default.runs.size(), 2u);
}

}  // namespace
}  // namespace tavi
