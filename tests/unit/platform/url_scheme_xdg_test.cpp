#include "platform/linux/url_scheme_xdg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/recording_process_runner.h"
#include "fakes/temp_data_folder.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform_test_support.h"

namespace tavi::platform {
namespace {

using tavi::RecordingProcessRunner;
using tavi::TempDataFolder;
using test::ScopedEnv;

TEST(DesktopEntry, TheProgramIsQuotedOnlyWhereTheDesktopEntryRulesAskAndPercentIsDoubled) {
    // Percent is doubled with or without quotes, because a single one starts a field code such as
    // %u. A backslash passes two stages: quoting turns one into two, and the file format turns
    // those into four. A dollar sign gets one backslash from quoting, which the file format makes
    // two.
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
    // In the raw strings \n and \t are two characters each. A real line break in the path would
    // end the Exec line early, so it has to be written as an escape.
    for (const auto& c : cases) EXPECT_EQ(desktop_entry_exec_line(c.program), c.exec_line) << c.program;

    const std::string entry = desktop_entry_text("/opt/tavi/tavi");
    // The line breaks around the key make sure it is a whole line of its own and not part of
    // another value.
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/tavi;\n"), std::string::npos);
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
}

TEST(MimeappsList, TheDefaultIsTheFirstInstalledIdOfTheTypesLineInTheFirstListThatHasOne) {
    // This says yes to an empty id as well, so the case with two semicolons in a row passes only
    // if default_application skips empty ids by itself.
    const auto installed = [](std::string_view id) { return id != "gone.desktop"; };
    const struct {
        std::vector<std::string> lists;
        std::optional<std::string> handler;
    } cases[] = {
        {{}, std::nullopt},
        {{"[Default Applications]\nx-scheme-handler/tavi=tavi-url-handler.desktop\n"}, "tavi-url-handler.desktop"},
        {{"[Default Applications]\r\nx-scheme-handler/tavi = a.desktop;b.desktop;\r\n"}, "a.desktop"},
        {{"[Default Applications]\nx-scheme-handler/tavi=gone.desktop;;b.desktop\n"}, "b.desktop"},
        // Only the defaults section counts, and only the type's own line.
        {{"[Added Associations]\nx-scheme-handler/tavi=a.desktop;\n"}, std::nullopt},
        {{"[Default Applications]\nx-scheme-handler/tavix=a.desktop\nx-scheme-handler/http=b.desktop\n"}, std::nullopt},
        {{"[Default Applications]\nx-scheme-handler/tavi=a.desktop\n[Added Associations]\n",
          "[Default Applications]\nx-scheme-handler/tavi=b.desktop\n"},
         "a.desktop"},
        // A list naming only ids that are not installed gives way to the next.
        {{"[Default Applications]\nx-scheme-handler/tavi=gone.desktop\n",
          "[Default Applications]\nx-scheme-handler/tavi=b.desktop\n"},
         "b.desktop"},
        {{"x-scheme-handler/tavi=a.desktop\n[Default Applications]\n"}, std::nullopt},
    };
    // The lists are given in order of precedence. A list decides as soon as it names one installed
    // id; a list without the type, or with none of its ids installed, leaves the decision to the
    // next, and no decision at all gives nullopt.
    for (const auto& c : cases) {
        EXPECT_EQ(default_application("x-scheme-handler/tavi", c.lists, installed), c.handler)
            << ::testing::PrintToString(c.lists);
    }
}

TEST(MimeappsList, ListsAreReadInTheXdgOrderWithEachDesktopsOwnListFirst) {
    // The relative entry between the two /etc folders must drop out. Five folders remain, and each
    // gives three names: one for each of the two desktops, in lower case and in the order of the
    // variable, then the plain mimeapps.list. That makes the 15 paths below. The data folders get
    // "applications" added, the configuration folders do not.
    ScopedEnv config_home("XDG_CONFIG_HOME", "/home/u/.cfg");
    ScopedEnv config_dirs("XDG_CONFIG_DIRS", "/etc/one:relative:/etc/two");
    ScopedEnv data_home("XDG_DATA_HOME", "/home/u/.data");
    ScopedEnv data_dirs("XDG_DATA_DIRS", "/usr/share");
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE:X-Cinnamon");
    EXPECT_EQ(
        mimeapps_list_paths(),
        (std::vector<std::string>{
            "/home/u/.cfg/kde-mimeapps.list", "/home/u/.cfg/x-cinnamon-mimeapps.list", "/home/u/.cfg/mimeapps.list",
            "/etc/one/kde-mimeapps.list", "/etc/one/x-cinnamon-mimeapps.list", "/etc/one/mimeapps.list",
            "/etc/two/kde-mimeapps.list", "/etc/two/x-cinnamon-mimeapps.list", "/etc/two/mimeapps.list",
            "/home/u/.data/applications/kde-mimeapps.list", "/home/u/.data/applications/x-cinnamon-mimeapps.list",
            "/home/u/.data/applications/mimeapps.list", "/usr/share/applications/kde-mimeapps.list",
            "/usr/share/applications/x-cinnamon-mimeapps.list", "/usr/share/applications/mimeapps.list"}));

    // Without a desktop only the plain name is left for each folder. Unset, empty and relative
    // values all count as not given, so the configuration and data folders fall back to those
    // under HOME, /etc/xdg and the two /usr folders.
    ScopedEnv no_desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    ScopedEnv default_config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv default_dirs("XDG_CONFIG_DIRS", std::nullopt);
    ScopedEnv default_data_home("XDG_DATA_HOME", "relative");
    ScopedEnv default_data_dirs("XDG_DATA_DIRS", "");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(mimeapps_list_paths(),
              (std::vector<std::string>{"/home/u/.config/mimeapps.list", "/etc/xdg/mimeapps.list",
                                        "/home/u/.local/share/applications/mimeapps.list",
                                        "/usr/local/share/applications/mimeapps.list",
                                        "/usr/share/applications/mimeapps.list"}));
}

// The XDG folders all in a temporary folder, the user's applications folder among them. The
// stand-in xdg-mime records its runs and makes a default the way the real one does, in
// $XDG_CONFIG_HOME/mimeapps.list.
class XdgRegistration : public ::testing::Test {
protected:
    std::string entry_path() const { return platform::join_path(folder, URL_HANDLER_DESKTOP_ENTRY); }
    std::string config_file(std::string_view name) const {
        return platform::join_path(platform::join_path(data.root(), "config"), name);
    }

    // The id may be several ids joined by semicolons, since it goes into the line as it is. The
    // list name lets a test write the list of one desktop, which is read before the plain one.
    void make_default(std::string_view id, std::string_view list = "mimeapps.list") {
        ASSERT_TRUE(create_folders(platform::join_path(data.root(), "config")));
        ASSERT_TRUE(
            write_file(config_file(list), "[Default Applications]\nx-scheme-handler/tavi=" + std::string(id) + "\n"));
    }

    // Holds a reference to the fixture, and its runner captures this object by address. Keep it in
    // a named variable that lives as long as the runner is in use.
    struct XdgMime {
        XdgRegistration& world;
        RecordingProcessRunner recorded;
        platform::ProcessRunner runner() {
            return [this](const std::string& program, const std::vector<std::string>& arguments) {
                auto result = recorded.runner()(program, arguments);
                // Only the call "default", id, type has an effect, and it changes the plain
                // mimeapps.list. A list for one desktop stays as the test wrote it. The type is
                // not looked at, because make_default writes the tavi scheme in any case.
                if (arguments.size() == 3 && arguments[0] == "default") world.make_default(arguments[1]);
                return result;
            };
        }
        const std::vector<std::string>& runs() const { return recorded.runs; }
    };
    XdgMime xdg_mime() { return XdgMime{*this, {}}; }

    // Has to stay the first member: the initialisers below call data.root(), and members are built
    // in the order of their declaration.
    TempDataFolder data;
    ScopedEnv config_home{"XDG_CONFIG_HOME", platform::join_path(data.root(), "config")};
    ScopedEnv config_dirs{"XDG_CONFIG_DIRS", platform::join_path(data.root(), "etc")};
    ScopedEnv data_home{"XDG_DATA_HOME", platform::join_path(data.root(), "data")};
    ScopedEnv data_dirs{"XDG_DATA_DIRS", platform::join_path(data.root(), "share")};
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    // This is the applications folder under the XDG_DATA_HOME set above, so entries written here
    // are also the ones found when the code asks whether a handler is installed.
    std::string folder = platform::join_path(platform::join_path(data.root(), "data"), "applications");
};

// The one run expected of a registration that had something to do. The recorder joins the
// arguments with a bar.
const std::vector<std::string> SET_DEFAULT{"xdg-mime default|tavi-url-handler.desktop|x-scheme-handler/tavi"};

TEST_F(XdgRegistration, WritesTheEntryAndMakesItTheDefault) {
    auto xdg = xdg_mime();
    // Neither the entry nor a default exists yet. After registration both do, and the same
    // question gets the opposite answer.
    EXPECT_FALSE(url_scheme_entry_is_current("/opt/tavi/tavi", folder));
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, xdg.runner());
    EXPECT_EQ(xdg.runs(), SET_DEFAULT);
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text("/opt/tavi/tavi"));
    EXPECT_TRUE(url_scheme_entry_is_current("/opt/tavi/tavi", folder));
}

TEST_F(XdgRegistration, TheEntryIsPrivateEvenOverALeftoverTemporaryFileOfThisProcessId) {
    // A run killed between write and rename, whose process id this run has now, left its
    // temporary file readable by all; the entry written through it must not take that mode.
    ASSERT_TRUE(create_folders(folder));
    // This must be the name the entry writer picks for its own temporary file. With another name
    // the leftover would never be renamed away, and the last check would fail.
    const std::string leftover = entry_path() + "." + std::to_string(process_id()) + ".tmp";
    ASSERT_TRUE(write_file(leftover, "[Desktop Entry]\nExec=/elsewhere\n"));
    namespace fs = std::filesystem;
    fs::permissions(leftover,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    auto xdg = xdg_mime();
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, xdg.runner());

    EXPECT_EQ(read_file(entry_path()).value_or(""), desktop_entry_text("/opt/tavi/tavi"));
    // The mask keeps the nine read, write and execute bits, so the expected mode is 0600. The
    // leftover had 0644.
    EXPECT_EQ(fs::status(entry_path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(XdgRegistration, RunsNothingWhenTheDefaultEntryRunsThisExecutable) {
    auto first = xdg_mime();
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, first.runner());

    auto again = xdg_mime();
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, again.runner());
    EXPECT_EQ(again.runs(), std::vector<std::string>{});

    // Moved executable: registered again.
    auto moved = xdg_mime();
    // The default still names the right id, but the entry's Exec line has the old path. A changed
    // entry is enough to run xdg-mime again.
    register_url_scheme_with_xdg("/usr/local/tavi/tavi", folder, moved.runner());
    EXPECT_EQ(moved.runs(), SET_DEFAULT);
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text("/usr/local/tavi/tavi"));

    // Another installed handler made the default, for this desktop only: registered again.
    ASSERT_TRUE(write_file(platform::join_path(folder, "other-chat.desktop"), "[Desktop Entry]\n"));
    ScopedEnv gnome("XDG_CURRENT_DESKTOP", "GNOME");
    // The list for GNOME comes before the plain one, which still names this handler. The other id
    // counts only because its desktop file was written to the applications folder just above.
    make_default("other-chat.desktop", "gnome-mimeapps.list");
    auto other_default = xdg_mime();
    EXPECT_FALSE(url_scheme_entry_is_current("/usr/local/tavi/tavi", folder));
    register_url_scheme_with_xdg("/usr/local/tavi/tavi", folder, other_default.runner());
    EXPECT_EQ(other_default.runs(), SET_DEFAULT);

    // A default naming a handler that is no longer installed passes on to this one.
    make_default("removed-chat.desktop;tavi-url-handler.desktop", "gnome-mimeapps.list");
    // No file exists for removed-chat.desktop, so the lookup goes on to the second id in the same
    // line.
    EXPECT_TRUE(url_scheme_entry_is_current("/usr/local/tavi/tavi", folder));
}

TEST_F(XdgRegistration, RemovalTakesOnlyAHandlerThatLeadsToThisExecutable) {
    auto xdg = xdg_mime();
    register_url_scheme_with_xdg("/opt/other/tavi", folder, xdg.runner());
    // The entry names /opt/other/tavi, so a removal on behalf of a different executable must leave
    // it alone.
    remove_url_scheme_from_xdg("/usr/lib/tavi/tavi", folder);
    EXPECT_EQ(read_file(entry_path()).value_or(""), desktop_entry_text("/opt/other/tavi")) << "another copy's stays";

    remove_url_scheme_from_xdg("/opt/other/tavi", folder);
    EXPECT_FALSE(std::filesystem::exists(entry_path()));

    // Named through the alias: the entry and the alias go.
    const std::string executable = "/opt/a b/tavi";
    // The space in the path sends this registration through the alias. The entry then no longer
    // contains the executable's path, and removal has to read the link to learn whose entry it is.
    register_url_scheme_with_xdg(executable, folder, xdg.runner());
    const std::string alias = handler_alias_path(folder);
    ASSERT_EQ(read_file(entry_path()).value_or(""), desktop_entry_text(alias));
    remove_url_scheme_from_xdg(executable, folder);
    EXPECT_FALSE(std::filesystem::exists(entry_path()));
    // Asks for the link itself. exists() would follow it to a target that is not there and answer
    // false even if the link had been left behind.
    EXPECT_FALSE(std::filesystem::is_symlink(alias));
    // The two runs come from the two registrations above.
    EXPECT_EQ(xdg.runs().size(), 2u) << "removal runs no program";
}

TEST_F(XdgRegistration, AnExecutablePathThatALauncherCannotStartIsNamedThroughTheAlias) {
    const std::string alias = handler_alias_path(folder);
    // The alias lives beside the applications folder, not in it: data/applications gives
    // data/Tavi/tavi-url-handler.
    EXPECT_EQ(alias, platform::join_path(platform::join_path(platform::join_path(data.root(), "data"), "Tavi"),
                                         "tavi-url-handler"));
    const std::string executable = "/opt/a b/100%/tavi";

    auto first = xdg_mime();
    register_url_scheme_with_xdg(executable, folder, first.runner());
    EXPECT_EQ(first.runs(), SET_DEFAULT);
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text(alias));
    // The link target is the plain path, with its space and a single percent sign. The quoting and
    // doubling rules apply to the Exec line only.
    EXPECT_EQ(std::filesystem::read_symlink(alias).string(), executable);

    auto again = xdg_mime();
    register_url_scheme_with_xdg(executable, folder, again.runner());
    EXPECT_EQ(again.runs(), std::vector<std::string>{}) << "the entry and the alias are current";

    // The alias leads elsewhere (another copy registered through it last): pointed back.
    std::filesystem::remove(alias);
    // create_symlink fails on a path that already exists, hence the removal first. The entry's
    // text is still right at this point, so the check that follows can only fail by looking at the
    // link's target.
    std::filesystem::create_symlink("/elsewhere/tavi", alias);
    EXPECT_FALSE(url_scheme_entry_is_current(executable, folder));
    auto repointed = xdg_mime();
    register_url_scheme_with_xdg(executable, folder, repointed.runner());
    EXPECT_EQ(repointed.runs(), SET_DEFAULT);
    EXPECT_EQ(std::filesystem::read_symlink(alias).string(), executable);

    // A plain path is named directly again.
    auto plain = xdg_mime();
    // The entry still names the alias from the previous registration. Its text differs from the
    // one for a plain path, so it is written anew.
    register_url_scheme_with_xdg("/opt/tavi/tavi", folder, plain.runner());
    EXPECT_EQ(platform::read_file(entry_path()).value_or(""), desktop_entry_text("/opt/tavi/tavi"));
}

}  // namespace
}  // namespace tavi::platform
