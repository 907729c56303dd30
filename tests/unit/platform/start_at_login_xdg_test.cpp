#include "platform/linux/start_at_login_xdg.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/files.h"
#include "platform/start_at_login.h"
#include "platform_test_support.h"

namespace tavi::platform {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;

const ProcessRunner NO_RUNS = [](const std::string&, const std::vector<std::string>&) -> Result<ProcessOutput> {
    return failure("nothing is run for the autostart entry");
};

class Autostart : public ::testing::Test {
protected:
    std::string entry_path() const { return config.file("autostart/example.tavi.Tavi.desktop"); }
    std::string entry() const { return read_file(entry_path()).value_or("<none>"); }

    ScratchFolder config;
    ScopedEnv config_home{"XDG_CONFIG_HOME", config.text()};
};

TEST_F(Autostart, TheEntryLiesInTheConfigHomeOrUnderHome) {
    EXPECT_EQ(autostart_entry_path(), entry_path());
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(autostart_entry_path(), "/home/someone/.config/autostart/example.tavi.Tavi.desktop");
}

TEST_F(Autostart, SwitchingOnWritesAnEntryStartingThisExecutableHiddenAndOffRemovesIt) {
    EXPECT_FALSE(starts_at_login(NO_RUNS));
    EXPECT_EQ(set_start_at_login(true, "/opt/tavi/tavi", NO_RUNS), true);
    EXPECT_EQ(entry(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tavi\n"
              "Comment=Voice and screen-sharing chat, started hidden in the tray\n"
              "Exec=/opt/tavi/tavi --hidden\n"
              "TryExec=/opt/tavi/tavi\n"
              "Icon=tavi\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(starts_at_login(NO_RUNS));
    EXPECT_EQ(set_start_at_login(true, "/opt/tavi/tavi", NO_RUNS), true) << "switching on twice is on";

    EXPECT_EQ(set_start_at_login(false, "/opt/tavi/tavi", NO_RUNS), false);
    EXPECT_EQ(file_kind(entry_path()), FileKind::Missing);
    EXPECT_EQ(set_start_at_login(false, "/opt/tavi/tavi", NO_RUNS), false) << "off when already off";
}

TEST_F(Autostart, AnEntryThatCannotBeWrittenReportsOff) {
    // A file where the autostart folder should be.
    ASSERT_TRUE(write_file(config.file("autostart"), "not a folder"));
    EXPECT_EQ(set_start_at_login(true, "/opt/tavi/tavi", NO_RUNS), false);
}

TEST_F(Autostart, APathThatAReaderRefusesIsNotWrittenAndSaysWhich) {
    const struct {
        std::string_view executable;
        std::string_view why;
    } refused[] = {
        {"/opt/100%/tavi", "with % in it"},
        {"/opt/back\\slash/tavi", "with \\ in it"},
        {"/opt/\"q\"/tavi", "with \" in it"},
        {"/opt/it's/tavi", "with ' in it"},
        {"/opt/$HOME/tavi", "with $ in it"},
        {"/opt/`x`/tavi", "with ` in it"},
        {"/opt/new\nline/tavi", "with a control character"},
        {"/opt/tab\there/tavi", "with a control character"},
        {"/opt/\xff/tavi", "that is not UTF-8"},
    };
    ASSERT_EQ(set_start_at_login(true, "/opt/other/tavi", NO_RUNS), true);
    const std::string other_entry = entry();
    for (const auto& c : refused) {
        const auto result = set_start_at_login(true, std::string(c.executable), NO_RUNS);
        ASSERT_FALSE(result.has_value()) << c.executable;
        EXPECT_TRUE(result.error().ends_with(c.why)) << result.error();
        EXPECT_EQ(entry(), other_entry) << "nothing written for " << c.executable;
    }
    for (const char* accepted : {"/home/a b/tavi", "/opt/тави/tavi", "/opt/;&|*?~#()<>/tavi", "/opt/trailing /tavi"}) {
        EXPECT_EQ(set_start_at_login(true, accepted, NO_RUNS), true) << accepted;
        EXPECT_EQ(autostart_entry_program(entry()), accepted);
    }
}

TEST_F(Autostart, TheProgramReadsBackThroughEveryQuotingRule) {
    for (const char* program : {"/opt/tavi/tavi", "/home/a b/tavi", "/opt/100%/tavi", "/opt/\"q\"/$x`y`/tavi",
                                "/opt/back\\slash/tavi", "/opt/тави/tavi"}) {
        EXPECT_EQ(autostart_entry_program(autostart_entry_text(program)), program) << program;
    }
    EXPECT_EQ(autostart_entry_program("[Desktop Entry]\nName=x\n"), std::nullopt);
}

TEST_F(Autostart, AnEntryTheDesktopSwitchedOffCountsAsOffUntilSwitchedOnAgain) {
    const std::string enabled = autostart_entry_text("/opt/tavi/tavi");
    const std::string gnome_off =
        text::replace_all(enabled, "X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
    ASSERT_NE(gnome_off, enabled);
    ASSERT_EQ(set_start_at_login(true, "/opt/tavi/tavi", NO_RUNS), true);
    for (const std::string& off : {enabled + "Hidden=true\n", gnome_off, enabled + "Hidden= true\r\n"}) {
        ASSERT_TRUE(write_file(entry_path(), off));
        EXPECT_FALSE(starts_at_login(NO_RUNS)) << off;
        EXPECT_EQ(set_start_at_login(true, "/opt/tavi/tavi", NO_RUNS), true);
        EXPECT_EQ(entry(), enabled);
    }
    ASSERT_TRUE(write_file(entry_path(), enabled + "Hidden=false\n"));
    EXPECT_TRUE(starts_at_login(NO_RUNS));
}

TEST_F(Autostart, AnEntryLeftNamingAMissingFormerPathIsPointedAtThisCopyAndNoOtherIsTouched) {
    ScratchFolder copies;
    const std::string here = copies.file("new place/tavi");
    const std::string other = copies.file("other");
    ASSERT_TRUE(write_file(other, "another copy"));

    // None: none is made.
    correct_start_at_login(here, NO_RUNS);
    EXPECT_EQ(file_kind(entry_path()), FileKind::Missing);

    // Another copy that still exists keeps its entry.
    ASSERT_EQ(set_start_at_login(true, other, NO_RUNS), true);
    correct_start_at_login(here, NO_RUNS);
    EXPECT_EQ(autostart_entry_program(entry()), other);

    // This copy's former place, gone now.
    ASSERT_EQ(set_start_at_login(true, copies.file("old place/tavi"), NO_RUNS), true);
    correct_start_at_login(here, NO_RUNS);
    EXPECT_EQ(entry(), autostart_entry_text(here));

    // An entry the desktop switched off stays off.
    ASSERT_TRUE(write_file(entry_path(), autostart_entry_text(copies.file("gone")) + "Hidden=true\n"));
    correct_start_at_login(here, NO_RUNS);
    EXPECT_EQ(autostart_entry_program(entry()), copies.file("gone"));

    // This copy now lies where no entry can start it: the stale entry is left as it is.
    ASSERT_EQ(set_start_at_login(true, copies.file("old place/tavi"), NO_RUNS), true);
    correct_start_at_login(copies.file("100%/tavi"), NO_RUNS);
    EXPECT_EQ(autostart_entry_program(entry()), copies.file("old place/tavi"));
}

}  // namespace
}  // namespace tavi::platform
