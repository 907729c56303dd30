/*
 * Checks how server addresses and links are cut, saved, loaded and turned into the page to start
 * on. The tests go through server_url.txt in a temporary data folder: write_state_file plants
 * content that save_server may refuse, and read_state_file shows what was really stored. They
 * build up from cutting an origin, through saving and loading, to resolving links, and end with
 * choose_start, which combines all of these with the command line.
 */
#include "server/server_address.h"

#include <gtest/gtest.h>

#include "fakes/temp_data_folder.h"
#include "platform/files.h"
#include "state/state_file.h"

namespace tavi {
namespace {

using Opt = std::optional<std::string>;

// The default address is the expected fallback wherever no usable server is saved. Its host
// differs from the saved ones in the cases, so a result shows which of the two was used.
const Settings settings{.default_server_url = "https://default.example", .mirror_host = "", .primary_address = ""};

TEST(ServerOrigin, KeepsSchemeHostAndPortOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://chat.example:8443/room/1?x=1#top/", "https://chat.example:8443"},
        {"  http://a.example/  ", "http://a.example"},
        {"https://a.example?invite=1", "https://a.example"},
        {"https://a.example#frag", "https://a.example"},
        {"https://a.example///", "https://a.example"},
        {"tavi://invite/x", "tavi://invite"},
        {"a://b://c/d", "a://b:"},
        {" plain text/// ", "plain text"},
        {"", ""},
    };
    for (const auto& [input, origin] : cases) EXPECT_EQ(server_origin(input), origin) << input;
}

TEST(SavedServer, ReadsOnlyHttpAndHttpsAddressesInExactCase) {
    TempDataFolder data;
    EXPECT_EQ(load_saved_server(), std::nullopt);
    const std::pair<std::string, Opt> cases[] = {
        {"https://msk.tavi.example\r\n   ", "https://msk.tavi.example"},
        {"\thttp://127.0.0.1:8443//", "http://127.0.0.1:8443"},
        {"https://a.example/path/", "https://a.example/path"},
        {"HTTPS://A.EXAMPLE", std::nullopt},
        {"ftp://a.example", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        // The folder is shared by the cases, so each write replaces the content of the case before
        // it.
        ASSERT_TRUE(write_state_file("server_url.txt", content));
        EXPECT_EQ(load_saved_server(), expected) << content;
    }
}

// The file is compared in full, so a line ending or a leftover path would show. An address that
// cannot be used leaves no file at all rather than an empty one.
TEST(SavedServer, SaveWritesTheOriginWithoutLineEnding) {
    const std::pair<std::string, Opt> cases[] = {
        {"https://chat.example:8443/room/?invite=1/", "https://chat.example:8443"},
        {"  http://a.example/  ", "http://a.example"},
        {"ftp://a.example", std::nullopt},
        {"HTTPS://a.example", std::nullopt},
        {"plain text", std::nullopt},
        {"http://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, written] : cases) {
        // A new folder for each case: with a shared one, a refused address would find the server
        // saved by the case before it.
        TempDataFolder data;
        save_server(url);
        EXPECT_EQ(read_state_file("server_url.txt"), written) << url;
        if (written) {
            // What was saved must also pass the stricter check on loading, or the next start would
            // fall back to the default server.
            EXPECT_EQ(load_saved_server(), written) << url;
        }
    }
}

// A refused address is no request to forget the server: two refusals in a row leave the first
// origin in place, and the next usable address replaces it, port included.
TEST(SavedServer, RejectedAddressKeepsThePreviousServer) {
    TempDataFolder data;
    save_server("https://first.example/x");
    save_server("ftp://second.example");
    save_server("not an address");
    EXPECT_EQ(load_saved_server(), "https://first.example");
    save_server("http://second.example:81");
    EXPECT_EQ(load_saved_server(), "http://second.example:81");
    // A saved server wins over the default from the settings.
    EXPECT_EQ(saved_server_or_default(settings), "http://second.example:81");
}

// Fields left out of the expected result keep their defaults, so {} stands for a link that
// resolves to nothing.
struct LinkCase {
    std::string link;
    LinkResult expected;
};

// Compares the fields one by one, so a failure names the field and the link. Client links are
// resolved against the saved server, so the caller must have a temporary data folder in place
// first.
void expect_links(const std::vector<LinkCase>& cases) {
    for (const auto& c : cases) {
        const LinkResult got = resolve_link(c.link, settings);
        EXPECT_EQ(got.url, c.expected.url) << c.link;
        EXPECT_EQ(got.invite, c.expected.invite) << c.link;
        EXPECT_EQ(got.add, c.expected.add) << c.link;
    }
}

// The address loses only outer white space and trailing slashes; its query is opened as written.
// Codes are read from the first "?" on, even one inside a fragment, and end at "&" or "#":
// "?add=u1&invite=i1#x&add=no" gives u1 and i1, and the later add is not seen. Of two invites the
// last one wins, an empty code counts as none, names are matched in exact case and "%41" is not
// decoded.
TEST(ResolveLink, WebLinksOpenAsGivenAndCarryTheirCodes) {
    TempDataFolder data;
    expect_links({
        {"https://chat.example/room/", {.url = "https://chat.example/room"}},
        {"  HTTP://Chat.Example/A//  ", {.url = "HTTP://Chat.Example/A"}},
        {"https://c.example/?invite=AbC", {.url = "https://c.example/?invite=AbC", .invite = "AbC"}},
        {"https://c.example/?add=u1&invite=i1#x&add=no",
         {.url = "https://c.example/?add=u1&invite=i1#x&add=no", .invite = "i1", .add = "u1"}},
        {"https://c.example/?invite=a&invite=b&add=",
         {.url = "https://c.example/?invite=a&invite=b&add=", .invite = "b"}},
        {"https://c.example/?invite=&add=&x=1", {.url = "https://c.example/?invite=&add=&x=1"}},
        {"https://c.example/?invite=%41b", {.url = "https://c.example/?invite=%41b", .invite = "%41b"}},
        {"https://c.example/#?invite=z", {.url = "https://c.example/#?invite=z", .invite = "z"}},
        {"https://c.example/?Invite=z", {.url = "https://c.example/?Invite=z"}},
    });
}

TEST(ResolveLink, ClientLinksOpenOnTheDefaultServerWhenNoneIsSaved) {
    TempDataFolder data;
    expect_links({
        {"tavi://invite/AbC", {.url = "https://default.example/?invite=AbC", .invite = "AbC"}},
        {"TAVI://INVITE/AbC/", {.url = "https://default.example/?invite=AbC", .invite = "AbC"}},
        {"tavi:///add/ u1 #frag", {.url = "https://default.example/?add=u1", .add = "u1"}},
        {"tavi://Add/x?y=1", {.url = "https://default.example/?add=x", .add = "x"}},
        {"tavi://invite/a/b", {.url = "https://default.example/?invite=a/b", .invite = "a/b"}},
        // Empty codes and unknown kinds resolve to nothing.
        {"tavi://invite", {}},
        {"tavi://invite/", {}},
        {"tavi://invite/   ", {}},
        {"tavi://add/#x", {}},
        {"tavi://join/x", {}},
        {"tavi://", {}},
    });
}

TEST(ResolveLink, ClientInviteOpensOnTheSavedServer) {
    TempDataFolder data;
    save_server("https://saved.example/path");
    expect_links({{"tavi://invite/Q", {.url = "https://saved.example/?invite=Q", .invite = "Q"}}});
}

// The first "url=" piece decides alone. If its address is unusable the link resolves to nothing,
// even when a good one follows, and pieces with other names before it are skipped. The scheme
// inside must be in lower case, unlike that of a web link opened directly.
TEST(ResolveLink, ConnectLinkOpensOnlyTheFirstUrlPiece) {
    TempDataFolder data;
    expect_links({
        {"tavi://connect?url=https://other.example/x/", {.url = "https://other.example/x"}},
        {"tavi://CONNECT/?v=1&url=http://127.0.0.1:8443", {.url = "http://127.0.0.1:8443"}},
        {"tavi://connect?url=ftp://x.example&url=https://ok.example", {}},
        {"tavi://connect?url=HTTPS://x.example", {}},
        {"tavi://connect?url=http:/", {}},
        {"tavi://connect?other=https://x.example", {}},
        {"tavi://connect", {}},
    });
}

// A link needs a known scheme with its full "://": "http:/" is one slash short, and a bare host
// name is not completed to an address.
TEST(ResolveLink, ShortAndForeignTextsResolveToNothing) {
    TempDataFolder data;
    expect_links({{"", {}},
                  {"  tavi:/  ", {}},
                  {"http:/", {}},
                  {"ftp://a.example", {}},
                  {"chat.example", {}},
                  {"javascript://x", {}}});
}

// An address without a host passed the old length rule: the next start loaded "https:" and
// every invite became "https:/?invite=...".
TEST(ServerAddress, AddressWithoutAUsableHostIsNeitherSavedNorLoadedNorOpened) {
    // The last three were fuzzing findings: an address that is not UTF-8, and hosts of Unicode
    // white space (next line, no-break space), were saved over the previous server and then
    // never loaded.
    const std::string hostless[] = {"https://",          "https://\v",
                                    "http://@",          "https:///x",
                                    "http://:8080/",     "https://user@/room",
                                    "https://[x",        "https://a@b@c.example",
                                    "https://%20/",      "http://\x8e\x8e.example/",
                                    "https://\u0085?t/", "https://chat\u00a0example/"};
    // Each address is tried by each way in: saving, resolving, the connect link and connecting. A
    // good server is saved beforehand, so an unwanted write shows up as a changed file.
    for (const std::string& address : hostless) {
        TempDataFolder data;
        ASSERT_TRUE(write_state_file("server_url.txt", "https://before.example"));
        save_server(address);
        EXPECT_EQ(read_state_file("server_url.txt"), "https://before.example") << address;
        EXPECT_EQ(resolve_link(address, settings), LinkResult{}) << address;
        EXPECT_EQ(resolve_link("tavi://connect?url=" + address, settings), LinkResult{}) << address;
        EXPECT_EQ(connect_address(address, settings), std::nullopt) << address;
        // Read a second time because connect_address also saves what it accepts.
        EXPECT_EQ(read_state_file("server_url.txt"), "https://before.example") << address;

        // The other direction: the unusable address is already in the file, as if stored earlier.
        // Loading must treat it as no server, so an invite goes to the default one.
        ASSERT_TRUE(write_state_file("server_url.txt", address));
        EXPECT_EQ(load_saved_server(), std::nullopt) << address;
        EXPECT_EQ(resolve_link("tavi://invite/x", settings).url, "https://default.example/?invite=x") << address;

        // Both the link on the command line and the saved server are unusable here, which leaves
        // the default as the last choice.
        const StartChoice start = choose_start(parse_command_line({"tavi", address}), settings);
        EXPECT_EQ(start.start_url, "https://default.example") << address;
        // Falling back to the default does not repair the file; its content stays byte for byte as
        // planted.
        EXPECT_EQ(platform::read_file(state_file_path("server_url.txt")), address) << "not saved over";
    }
    // A host with user info or a port is still a host.
    TempDataFolder data;
    // The origin keeps the user info and the port, and only the path is cut off.
    save_server("https://user@chat.example:8443/x");
    EXPECT_EQ(load_saved_server(), "https://user@chat.example:8443");
}

// The return value and the saved value differ on purpose: the caller opens the whole link, while
// the file gets its origin for later starts. An address that does not resolve returns nothing and
// leaves the file alone.
TEST(Connect, SavesTheOriginAndOpensTheWholeLink) {
    TempDataFolder data;
    EXPECT_EQ(connect_address("https://chat.example/room/", settings), "https://chat.example/room");
    EXPECT_EQ(read_state_file("server_url.txt"), "https://chat.example");
    EXPECT_EQ(connect_address("ftp://other.example", settings), std::nullopt);
    EXPECT_EQ(connect_address("plain text", settings), std::nullopt);
    EXPECT_EQ(read_state_file("server_url.txt"), "https://chat.example");
    // A client link saves the server it resolves to, which is the saved one.
    EXPECT_EQ(connect_address("tavi://invite/x", settings), "https://chat.example/?invite=x");
    EXPECT_EQ(read_state_file("server_url.txt"), "https://chat.example");
}

TEST(StartChoice, FollowsResetThenLinkThenSavedThenDefault) {
    // An empty start_url means starting on the picker. The script still gets a server address
    // then, the saved one or else the default.
    struct Case {
        std::vector<std::string> args;
        Opt saved_before;
        Opt start_url;
        std::string script_server_url;
        Opt saved_after;
    };
    const Case cases[] = {
        {{}, std::nullopt, "https://default.example", "https://default.example", std::nullopt},
        {{}, "https://saved.example", "https://saved.example", "https://saved.example", "https://saved.example"},
        {{"--pick"}, std::nullopt, std::nullopt, "https://default.example", std::nullopt},
        {{"--reset", "https://link.example/a"},
         "https://saved.example",
         std::nullopt,
         "https://saved.example",
         "https://saved.example"},
        // A web link is opened whole and its server becomes the saved one.
        {{"https://link.example/room/?invite=1"},
         "https://saved.example",
         "https://link.example/room/?invite=1",
         "https://link.example",
         "https://link.example"},
        // A client link is opened but not saved.
        {{"TAVI://invite/Zz"},
         "https://saved.example",
         "https://saved.example/?invite=Zz",
         "https://saved.example",
         "https://saved.example"},
        // A connect link to another server starts on the picker (see below).
        {{"tavi://connect?url=https://c.example/x"},
         std::nullopt,
         std::nullopt,
         "https://default.example",
         std::nullopt},
        // A link that resolves to nothing falls back to the saved server, else the default.
        {{"tavi://invite/"},
         "https://saved.example",
         "https://saved.example",
         "https://saved.example",
         "https://saved.example"},
        {{"tavi://nothing/x"}, std::nullopt, "https://default.example", "https://default.example", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDataFolder data;
        if (c.saved_before) {
            ASSERT_TRUE(write_state_file("server_url.txt", *c.saved_before));
        }
        std::vector<std::string> args = c.args;
        // The parser expects the program name first, as in argv; the cases list only what follows
        // it.
        args.insert(args.begin(), "tavi");
        const StartChoice choice = choose_start(parse_command_line(args), settings);
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(choice.start_url, c.start_url) << where;
        EXPECT_EQ(choice.script_server_url, c.script_server_url) << where;
        EXPECT_EQ(read_state_file("server_url.txt"), c.saved_after) << where;
    }
}

// A connect link at start-up comes from outside (any web page can make one): to another origin
// than the saved server it starts on the picker with its address prefilled, not on that server.
TEST(StartChoice, AConnectLinkToAnotherServerStartsOnThePickerPrefilledWithIt) {
    struct Case {
        std::string link;
        Opt saved;
        Opt start_url;
        std::string prefill;
    };
    const Case cases[] = {
        {"tavi://connect?url=https://evil.example/x", std::nullopt, std::nullopt, "https://evil.example/x"},
        {"tavi://connect?url=https://evil.example", "https://saved.example", std::nullopt, "https://evil.example"},
        {"tavi://connect?url=https://default.example/room", std::nullopt, "https://default.example/room", ""},
        {"tavi://connect?url=https://SAVED.example:443/r", "https://saved.example", "https://SAVED.example:443/r", ""},
        {"tavi://connect?url=http://saved.example", "https://saved.example", std::nullopt, "http://saved.example"},
        // Not a connect link: as before.
        {"tavi://invite/x", "https://saved.example", "https://saved.example/?invite=x", ""},
    };
    for (const auto& c : cases) {
        TempDataFolder data;
        if (c.saved) {
            ASSERT_TRUE(write_state_file("server_url.txt", *c.saved));
        }
        const StartChoice choice = choose_start(parse_command_line({"tavi", c.link}), settings);
        EXPECT_EQ(choice.start_url, c.start_url) << c.link;
        // The prefill matters only when the picker is shown, so the rows that open a page directly
        // leave theirs unchecked.
        if (!c.start_url) {
            EXPECT_EQ(choice.picker_prefill, c.prefill) << c.link;
            EXPECT_EQ(choice.script_server_url, c.saved.value_or("https://default.example")) << c.link;
        }
        // Unlike a web link, a connect link at start-up saves nothing, even when it is opened
        // directly.
        EXPECT_EQ(read_state_file("server_url.txt"), c.saved) << c.link;
    }
    // Without a link, the picker shows the saved server.
    TempDataFolder data;
    // Nothing is saved in this new folder, so the prefill falls back to the default server.
    EXPECT_EQ(choose_start(parse_command_line({"tavi", "--pick"}), settings).picker_prefill, "https://default.example");
}

}  // namespace
}  // namespace tavi
