/*
 * Starts real child processes and checks what reaches them and what comes back: arguments, output
 * streams, exit status, output limits, working folder and start time. Most children are the
 * echo_args program, whose first argument picks what it does and whose answers come back as
 * netstrings, on standard output or in a record file. Runs that could block go through a hang
 * guard, which ends the whole test binary after a minute. Other tests check how a program is
 * looked up on PATH, with the current directory set up so that a wrong lookup would succeed.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "unit/platform/platform_test_support.h"

namespace tavi {
namespace {

using platform::ConsoleWindow;
using test::echo_args_path;
using test::netstrings;
using test::within_hang_guard;

// std::abort() ends a process through SIGABRT (6) on Linux and with status 3 on Windows.
#ifdef _WIN32
constexpr int ABORT_STATUS = 3;
#else
// A process ended by a signal is reported the way shells do it, as 128 plus the signal number,
// here 134.
constexpr int ABORT_STATUS = 128 + 6;
#endif

Result<platform::ProcessOutput> run_echo_args(std::vector<std::string> arguments) {
    // Capturing by reference is sound because the guard blocks until the worker is done, so the
    // arguments outlive the call; on a timeout the process exits without returning here.
    return within_hang_guard(
        [&] { return platform::run_and_capture(echo_args_path(), arguments, ConsoleWindow::Hidden); });
}

std::vector<std::string> echo_with_status(int status, const std::vector<std::string>& arguments) {
    // The mode and the status come first; the child echoes only what follows them.
    std::vector<std::string> all{"echo", std::to_string(status)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

TEST(RunAndCapture, ArgumentsArriveUnchangedWhateverTheyContain) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"plain"},
        {"two words", "  leading and trailing  "},
        {""},
        {"", "", "between", ""},
        {"tab\there", "\t"},
        {"a\"b", "\"quoted\"", "\"", "\"\""},
        {"back\\slash", "\\\\server\\share", "C:\\Program Files\\"},
        {"trailing\\", "trailing two\\\\", "space then trailing \\"},
        {"\\\"", "\\\\\"", "x\\\\\"y\\\\", "\\\\\\\" \\"},
        {"Привет", "日本語", "😀 emoji", "café"},
        {"$HOME", "*", "%PATH%", "a;b|c&d", ">out", "`id`", "^"},
    };
    std::vector<std::string> everything;
    for (const auto& arguments : cases) {
        SCOPED_TRACE(netstrings(arguments));
        const auto output = run_echo_args(echo_with_status(0, arguments));
        ASSERT_TRUE(output.has_value()) << output.error();
        // Netstrings keep the borders between arguments visible: "two words" comes back as 9:two
        // words, and an empty argument as 0:, so a split, joined or dropped argument changes the
        // text.
        EXPECT_EQ(output->out, netstrings(arguments));
        EXPECT_EQ(output->exit_code, 0);
        everything.insert(everything.end(), arguments.begin(), arguments.end());
    }
    // Quoting of one argument must not leak into the next.
    const auto output = run_echo_args(echo_with_status(0, everything));
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->out, netstrings(everything));
}

TEST(RunAndCapture, ReportsTheExitStatusAndKeepsTheStreamsApart) {
    // 255 is the largest status a POSIX parent can see, as only the low eight bits are passed on.
    for (const int status : {0, 1, 3, 22, 255}) {
        SCOPED_TRACE(status);
        const auto output = run_echo_args(echo_with_status(status, {"x", "y"}));
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_EQ(output->exit_code, status);
        EXPECT_EQ(output->out, netstrings({"x", "y"}));
        // The count leaves out the mode and the status, so x and y make two.
        EXPECT_EQ(output->err, "echo_args: 2 arguments");
    }
}

TEST(RunAndCapture, AbnormalEndIsANonZeroStatus) {
    const auto output = run_echo_args({"abort"});
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->exit_code, ABORT_STATUS);
}

TEST(RunAndCapture, LargeOutputOnBothStreamsAtOnceDoesNotDeadlock) {
    // Far more than a pipe holds. If the parent drained one stream to its end before reading the
    // other, the child would block on the full pipe and neither side would go on.
    constexpr size_t BYTES = 4 * 1024 * 1024;
    const auto output = run_echo_args({"flood", std::to_string(BYTES)});
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->exit_code, 0);
    EXPECT_EQ(output->out, std::string(BYTES, 'o'));
    EXPECT_EQ(output->err, std::string(BYTES, 'e'));
}

TEST(RunAndCapture, AChildPastItsOutputLimitIsEndedThere) {
    // The child would write 64 MiB over a minute; the limit is 64 KiB of standard output, or of
    // the file it writes.
    constexpr uint64_t LIMIT = 64 * 1024;
    const std::string total = std::to_string(64 * 1024 * 1024);
    const test::ScratchFolder scratch;
    const std::string file = scratch.file("streamed");
    for (const bool to_file : {false, true}) {
        SCOPED_TRACE(to_file ? "file" : "standard output");
        std::vector<std::string> arguments{"stream", total};
        // Without a file the limit applies to standard output; naming one below makes the size of
        // that file count.
        platform::OutputLimit limit{LIMIT, std::nullopt};
        if (to_file) {
            arguments.push_back(file);
            limit.file = file;
        }
        const auto output = within_hang_guard(
            [&] { return platform::run_and_capture(echo_args_path(), arguments, ConsoleWindow::Hidden, limit); });
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_TRUE(output->limit_reached);
        // A child that was ended early must not look like a success.
        EXPECT_NE(output->exit_code, 0);
        if (to_file) {
            const auto written = platform::read_file(file);
            ASSERT_TRUE(written);
            // The child writes the file itself, so it can run past the limit before it is stopped.
            // The upper bound is 64 * 64 KiB = 4 MiB, a sixteenth of what the child would write in
            // full.
            EXPECT_GT(written->size(), LIMIT);
            EXPECT_LT(written->size(), 64u * LIMIT) << "the child went on long after the limit";
        } else {
            // Captured output is cut to exactly the limit, whatever more the child had sent.
            EXPECT_EQ(output->out.size(), LIMIT);
        }
    }
}

TEST(RunAndCapture, AChildWithinItsLimitRunsToItsEnd) {
    const auto output = within_hang_guard([&] {
        // The output is exactly as long as the limit, which must not yet count as reaching it.
        return platform::run_and_capture(echo_args_path(), {"stream", "8192"}, ConsoleWindow::Hidden,
                                         platform::OutputLimit{8192, std::nullopt});
    });
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_FALSE(output->limit_reached);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::pair{output->exit_code, output->out.size()}), (std::pair{0, size_t{8192}}));
}

TEST(RunAndCapture, MissingProgramIsReportedAsNotFound) {
    test::ScratchFolder folder;
    // A bare name goes through the search on PATH, a full path does not; both must end in the same
    // error text, from both ways of starting a program.
    for (const std::string& program :
         {std::string("tavi-no-such-program"), folder.file(test::program_file_name("no-such-program"))}) {
        SCOPED_TRACE(program);
        const auto output = platform::run_and_capture(program, {}, ConsoleWindow::Hidden);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error(), "program not found");
        const auto started = platform::start_detached(program, {}, std::nullopt, ConsoleWindow::Hidden);
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), "program not found");
    }
}

TEST(RunAndCapture, BareNameIsFoundOnPathButNeverInTheCurrentDirectory) {
    test::ScratchFolder folder;
    const std::string stem = "tavi-echo-copy";
    // The copy carries the platform's program suffix, but it is started below by its bare stem, so
    // the search has to add the suffix itself.
    std::filesystem::copy_file(echo_args_path(), folder.path() / test::program_file_name(stem));
    // Declared after the folder and so destroyed before it: the old directory is back before the
    // folder is removed, which Windows would refuse for a current directory.
    test::ScopedCurrentDirectory inside(folder.path());
    {
        test::ScopedEnv path("PATH", folder.text());
        const auto found = within_hang_guard(
            [&] { return platform::run_and_capture(stem, echo_with_status(0, {"via PATH"}), ConsoleWindow::Hidden); });
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_EQ(found->out, netstrings({"via PATH"}));
    }
    // These are the current directory by name, a list of two empty entries, and an empty list.
    // POSIX shells read an empty entry as the current directory, where the copy lies, so a search
    // that did the same would find it.
    for (const std::string& path_list :
         {std::string("."), std::string(1, platform::path_list_separator), std::string()}) {
        SCOPED_TRACE("PATH=" + path_list);
        test::ScopedEnv path("PATH", path_list);
        const auto missing = platform::run_and_capture(stem, echo_with_status(0, {}), ConsoleWindow::Hidden);
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error(), "program not found");
    }
}

TEST(FindOnPath, SkipsEmptyRelativeAndMissingEntriesAndFolders) {
    test::ScratchFolder scratch;
    const std::filesystem::path holder = scratch.path() / "holder";
    const std::filesystem::path decoy = scratch.path() / "decoy";
    const std::string tool = test::program_file_name("tool");
    std::filesystem::create_directories(holder);
    std::filesystem::create_directories(decoy / tool);  // a folder with the tool's name
    std::filesystem::copy_file(echo_args_path(), holder / tool);
    std::filesystem::copy_file(echo_args_path(), scratch.path() / tool);  // in the current directory
    // From here the relative entry "holder" does lead to a real tool, so finding nothing shows
    // that the entry was rejected and not merely missing.
    test::ScopedCurrentDirectory inside(scratch.path());

    const std::string sep(1, platform::path_list_separator);
    const std::string holder_text = test::ScratchFolder::utf8(holder);
    const std::string decoy_text = test::ScratchFolder::utf8(decoy);
    const std::string found = platform::join_path(holder_text, tool);
    struct Case {
        std::string path_list;
        std::optional<std::string> expected;
    };
    std::vector<Case> cases = {
        {"", std::nullopt},
        {sep, std::nullopt},
        {".", std::nullopt},
        {"holder", std::nullopt},
        {"." + sep + "holder" + sep, std::nullopt},
        {holder_text, found},
        {sep + holder_text, found},
        {test::ScratchFolder::utf8(scratch.path() / "missing") + sep + decoy_text + sep + holder_text, found},
    };
    // On Windows an entry of PATH may stand in quotes, which are not part of the folder's name.
    // The separator tells the platform.
    if (platform::path_list_separator == ';') cases.push_back({"\"" + holder_text + "\"", found});
    for (const auto& [path_list, expected] : cases) {
        SCOPED_TRACE("PATH=" + path_list);
        EXPECT_EQ(platform::find_on_path(tool, path_list), expected);
    }
}

TEST(FindTransferTool, GivesAnExistingAbsoluteFileOrNotFound) {
    const auto tool = platform::find_transfer_tool();
    // The machine may have no such tool, so both outcomes pass, but a failure must carry the usual
    // error text.
    if (!tool) {
        EXPECT_EQ(tool.error(), "program not found");
        return;
    }
    // Going through u8string makes the path read the bytes as UTF-8; from a plain string Windows
    // would use the active code page.
    const std::filesystem::path path(std::u8string(tool->begin(), tool->end()));
    EXPECT_TRUE(path.is_absolute()) << *tool;
    EXPECT_EQ(platform::file_kind(*tool), platform::FileKind::Regular) << *tool;
    EXPECT_EQ(path.stem().string(), "curl") << *tool;
}

// Waits until the child has written its record and gives the items: the child's current
// directory first, then its arguments.
std::vector<std::string> wait_for_record(const std::string& file) {
    return within_hang_guard([&] {
        // The file's appearance is the signal that the child got there. A child that never writes
        // it runs into the hang guard.
        while (platform::file_kind(file) != platform::FileKind::Regular) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto content = platform::read_file(file);
        // An unreadable or malformed record becomes an empty list, which the caller's check of the
        // item count then reports.
        return content ? test::parse_netstrings(*content).value_or(std::vector<std::string>{})
                       : std::vector<std::string>{};
    });
}

TEST(StartDetached, ChildRunsInTheGivenFolderWithItsArguments) {
    test::ScratchFolder scratch;
    // Picked to strain the quoting: a space, an empty argument, a quote with a backslash at the
    // very end, and text outside ASCII.
    const std::vector<std::string> arguments = {"two words", "", "quote\"d\\", "Привет"};
    for (const bool with_folder : {true, false}) {
        SCOPED_TRACE(with_folder ? "given folder" : "no folder");
        // Each turn needs a record of its own; with a shared one the second wait would end at once
        // on the first child's file.
        const std::string record = scratch.file(with_folder ? "with.txt" : "without.txt");
        std::vector<std::string> all = {"record", record};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const auto folder = with_folder ? std::optional<std::string>(scratch.text()) : std::nullopt;

        const auto started = platform::start_detached(echo_args_path(), all, folder, ConsoleWindow::Hidden);
        ASSERT_TRUE(started.has_value()) << started.error();

        const std::vector<std::string> items = wait_for_record(record);
        // One more than the arguments, for the child's directory in front. It has to stop the
        // test, as items[0] is read next.
        ASSERT_EQ(items.size(), arguments.size() + 1);
        const std::filesystem::path child_folder(std::u8string(items[0].begin(), items[0].end()));
        // Compares the folders themselves and not their spelling, which may differ through links
        // or short names. With no folder given, the child inherits the current directory of the
        // test.
        EXPECT_TRUE(
            std::filesystem::equivalent(child_folder, with_folder ? scratch.path() : std::filesystem::current_path()))
            << items[0];
        EXPECT_EQ(std::vector<std::string>(items.begin() + 1, items.end()), arguments);
    }
}

}  // namespace
}  // namespace tavi

namespace tavi {
namespace {

TEST(ProcessStartTime, IsSteadyForALiveProcessAndAbsentForAnEndedOne) {
    const uint32_t self = platform::process_id();
    const auto first = platform::process_start_time(self);
    ASSERT_TRUE(first);
    // The start time must come out the same on each query, or it could not serve to tell one
    // process from another.
    EXPECT_EQ(platform::process_start_time(self), first);
    const auto age = platform::process_age(self);
    ASSERT_TRUE(age);
    EXPECT_GE(age->count(), 0);

    // A child that has ended (and been waited for) is no process any more.
    const auto output = platform::run_and_capture(test::echo_args_path(), {"pid"}, platform::ConsoleWindow::Hidden);
    ASSERT_TRUE(output) << output.error();
    // The child prints its own process id; by the time the output is returned it has ended, so its
    // id must no longer give a start time or an age.
    const auto child = text::parse_u32(output->out);
    ASSERT_TRUE(child) << output->out;
    EXPECT_FALSE(platform::process_start_time(*child));
    EXPECT_FALSE(platform::process_age(*child));
    EXPECT_FALSE(platform::process_start_time(0));
}

}  // namespace
}  // namespace tavi
