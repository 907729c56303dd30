/*
 * Pins how an argument list becomes a CommandLine: switches, exiting mode, manifest override and
 * link. Most tests call parse, which puts a program path in front, and compare fields or
 * exiting_mode() with table rows. One rule runs through the tables: the first "--" ends the
 * options, and once it is present only the argument right after it can be the link, and only with
 * the client scheme. Without it, web addresses qualify as well.
 */
#include "command_line/command_line.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

using Args = std::vector<std::string>;
using Opt = std::optional<std::string>;

// Takes the list by value because it inserts the program path at index 0; the tables therefore
// list only what follows the program name.
CommandLine parse(Args after_program) {
    after_program.insert(after_program.begin(), "C:\\Program Files\\Tavi\\tavi.exe");
    return parse_command_line(std::move(after_program));
}

TEST(CommandLine, KeepsEveryArgumentProgramPathFirst) {
    const CommandLine parsed = parse({"--pick", "x"});
    EXPECT_EQ(parsed.arguments, (Args{"C:\\Program Files\\Tavi\\tavi.exe", "--pick", "x"}));
}

// Each switch sets its own flag whatever its position, and "--reset" sets the same flag as
// "--pick". Near misses leave all flags off, so a misspelled switch acts like an absent one.
TEST(CommandLine, OptionsAreWholeCaseSensitiveArguments) {
    struct Case {
        Args args;
        bool version, check_update, apply_update, no_relaunch, pick, post_update_cleanup;
        // Has a default so that rows which do not concern it can leave it out; the other flags are
        // filled by position, in the order declared above.
        bool hidden = false;
    };
    const Case cases[] = {
        {{}, false, false, false, false, false, false},
        {{"--version"}, true, false, false, false, false, false},
        {{"x", "-V"}, true, false, false, false, false, false},
        {{"--check-update"}, false, true, false, false, false, false},
        {{"--no-relaunch", "--apply-update"}, false, false, true, true, false, false},
        {{"--reset"}, false, false, false, false, true, false},
        {{"--pick"}, false, false, false, false, true, false},
        {{"--post-update-cleanup"}, false, false, false, false, false, true},
        {{"--hidden", "tavi://invite/abc"}, false, false, false, false, false, false, true},
        // Near misses are ignored without a message.
        {{"--VERSION", "-v", "-VV", "--version=1", " --pick", "--Pick", "-pick", "--check-updates", "--Hidden",
          "--hidden=1", "-hidden"},
         false,
         false,
         false,
         false,
         false,
         false},
        {{"--", "--hidden"}, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const CommandLine parsed = parse(c.args);
        // Names the failing row by its arguments, as the checks below share one loop.
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.version, c.version) << where;
        EXPECT_EQ(parsed.check_update, c.check_update) << where;
        EXPECT_EQ(parsed.apply_update, c.apply_update) << where;
        EXPECT_EQ(parsed.no_relaunch, c.no_relaunch) << where;
        EXPECT_EQ(parsed.pick, c.pick) << where;
        EXPECT_EQ(parsed.post_update_cleanup, c.post_update_cleanup) << where;
        EXPECT_EQ(parsed.hidden, c.hidden) << where;
    }
}

// Help has a place in the order too: version, help, check, apply. The rank decides, not the
// position, so "--check-update --help" gives Help and "-V -h" gives Version. Switches such as
// "--pick" and "--no-relaunch" do not select a mode.
TEST(CommandLine, VersionWinsOverCheckUpdateWhichWinsOverApplyUpdate) {
    const std::pair<Args, ExitingMode> cases[] = {
        {{"--pick", "https://a.example"}, ExitingMode::None},
        {{"--apply-update", "--check-update", "--version"}, ExitingMode::Version},
        {{"--check-update", "-V"}, ExitingMode::Version},
        {{"--check-update", "--help"}, ExitingMode::Help},
        {{"-h", "--apply-update"}, ExitingMode::Help},
        {{"-V", "-h"}, ExitingMode::Version},
        {{"--HELP", "-help", "-H"}, ExitingMode::None},
        {{"--apply-update", "--check-update"}, ExitingMode::CheckUpdate},
        {{"--apply-update", "--no-relaunch"}, ExitingMode::ApplyUpdate},
    };
    for (const auto& [args, mode] : cases) {
        EXPECT_EQ(parse(args).exiting_mode(), mode) << ::testing::PrintToString(args);
    }
}

// Both spellings, "--manifest-url X" and "--manifest-url=X", compete in one pass from the left. An
// empty value after "=" counts as a match and yields an empty string, which is not the same as no
// override. The separate form takes the next argument even if it looks like an option, so the
// option given twice yields its own name as the value.
TEST(CommandLine, ManifestUrlFirstMatchDecides) {
    const std::pair<Args, Opt> cases[] = {
        {{}, std::nullopt},
        {{"--manifest-url", "https://m.example/manifest.txt"}, "https://m.example/manifest.txt"},
        {{"--check-update", "--manifest-url=http://localhost:8080/manifest.txt"}, "http://localhost:8080/manifest.txt"},
        {{"--manifest-url="}, ""},
        {{"--manifest-url=", "--manifest-url", "b"}, ""},
        {{"--manifest-url=a", "--manifest-url", "b"}, "a"},
        {{"--manifest-url", "b", "--manifest-url=a"}, "b"},
        // The value is passed on unchanged, blanks and all.
        {{"--manifest-url", "  x  "}, "  x  "},
        {{"--manifest-url= y"}, " y"},
        // As the last argument: no override, and later forms are not searched.
        {{"--manifest-url=a", "--manifest-url"}, "a"},
        {{"--manifest-url"}, std::nullopt},
        {{"--manifest-url", "--manifest-url"}, "--manifest-url"},
        {{"--MANIFEST-URL=a", "--manifest-urlx=b"}, std::nullopt},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(parse(args).manifest_url, expected) << ::testing::PrintToString(args);
    }
}

// The scheme is compared without regard to case, yet the link is returned exactly as typed. It
// must start at the first character, so a leading blank disqualifies an address, and unsuitable
// arguments before the link are skipped.
TEST(CommandLine, LinkIsFirstArgumentWithAWebOrClientScheme) {
    const std::pair<Args, Opt> cases[] = {
        {{}, std::nullopt},
        {{"https://a.example/x"}, "https://a.example/x"},
        {{"--pick", "junk", "http://b.example", "tavi://invite/c"}, "http://b.example"},
        {{"TAVI://Invite/AbC"}, "TAVI://Invite/AbC"},
        {{"HtTpS://A.example"}, "HtTpS://A.example"},
        // Shorter than 7 characters never qualifies; "http://" alone is exactly 7 and does.
        {{"tavi:/", "http:/", "http://"}, "http://"},
        {{"tavi:", "ftp://a.example", "mailto:x", "tavi//x"}, std::nullopt},
        {{" https://a.example"}, std::nullopt},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(parse(args).link, expected) << ::testing::PrintToString(args);
    }
}

TEST(CommandLine, ProgramPathIsNeverTheLink) {
    // Calls parse_command_line directly, because parse would push this address to index 1, where
    // it would count as a link.
    EXPECT_EQ(parse_command_line({"http://program.example/tavi"}).link, std::nullopt);
    EXPECT_EQ(parse_command_line({"tavi://program", "tavi://invite/x"}).link, "tavi://invite/x");
}

TEST(CommandLine, ManifestUrlValueIsNotTakenAsTheLink) {
    EXPECT_EQ(parse({"--manifest-url", "http://127.0.0.1:9/manifest.txt"}).link, std::nullopt);
    // Skipping the manifest value must not stop the search: the next web address is still found.
    EXPECT_EQ(parse({"--manifest-url", "http://127.0.0.1:9/m.txt", "https://chat.example"}).link,
              "https://chat.example");
    EXPECT_EQ(parse({"--manifest-url=http://127.0.0.1:9/m.txt"}).link, std::nullopt);
}

TEST(CommandLine, NothingAfterTheTerminatorIsAnOption) {
    const CommandLine parsed = parse({"--", "--version", "--check-update", "--apply-update", "--no-relaunch", "--pick",
                                      "--reset", "--post-update-cleanup", "--manifest-url", "m", "--manifest-url=n"});
    // Had any of these been read as an option, a mode would be set here; "--version" alone would
    // give Version.
    EXPECT_EQ(parsed.exiting_mode(), ExitingMode::None);
    EXPECT_FALSE(parsed.no_relaunch);
    EXPECT_FALSE(parsed.pick);
    EXPECT_FALSE(parsed.post_update_cleanup);
    EXPECT_EQ(parsed.manifest_url, std::nullopt);
}

TEST(CommandLine, TerminatorKeepsOptionsBeforeItAndTheLinkAfterIt) {
    const CommandLine parsed = parse({"--post-update-cleanup", "--", "tavi://invite/x --version", "--"});
    EXPECT_TRUE(parsed.post_update_cleanup);
    EXPECT_EQ(parsed.exiting_mode(), ExitingMode::None);
    // The argument is kept whole, so the text after the blank stays part of the link and is not
    // split off as an option.
    EXPECT_EQ(parsed.link, "tavi://invite/x --version");
    // Only the first "--" terminates; a later one is ordinary text.
    EXPECT_EQ(parse({"--", "--", "--pick"}).pick, false);
}

// The separate form normally takes whatever comes next, but "--" is the exception: the option then
// has no value, and the "=" form behind the terminator is not read either. A value found before
// the terminator stands.
TEST(CommandLine, TerminatorIsNeverTheManifestUrlValue) {
    const std::pair<Args, Opt> cases[] = {
        {{"--manifest-url", "--", "https://m.example"}, std::nullopt},
        {{"--manifest-url", "--", "--manifest-url=x"}, std::nullopt},
        {{"--manifest-url=a", "--", "--manifest-url=b"}, "a"},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(parse(args).manifest_url, expected) << ::testing::PrintToString(args);
    }
    // Having no value, the option leaves the argument after "--" to be the link.
    EXPECT_EQ(parse({"--manifest-url", "--", "tavi://invite/x"}).link, "tavi://invite/x");
}

// A launcher that does not quote the link turns tavi:x" "https://evil.example/ into two
// arguments after "--"; the web address must not become the link (it would be opened and saved).
TEST(CommandLine, AfterTheTerminatorOnlyTheNextArgumentAndOnlyAClientLinkIsTheLink) {
    const std::pair<Args, Opt> cases[] = {
        {{"--", "tavi:x", "https://evil.example/"}, std::nullopt},
        {{"--", "tavi://invite/x", "https://evil.example/"}, "tavi://invite/x"},
        {{"--", "TAVI://Invite/x"}, "TAVI://Invite/x"},
        {{"--", "https://chat.example"}, std::nullopt},
        {{"--", "http://chat.example"}, std::nullopt},
        {{"--", "", "tavi://invite/x"}, std::nullopt},
        {{"--", "--pick", "tavi://invite/x"}, std::nullopt},
        {{"https://before.example", "--", "tavi://invite/x"}, "tavi://invite/x"},
        {{"https://before.example", "--"}, std::nullopt},
        {{"tavi://invite/before", "--", "x"}, std::nullopt},
        {{"--"}, std::nullopt},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(parse(args).link, expected) << ::testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace tavi
