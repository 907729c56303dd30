/*
 * Pins the exact text sent to the page, from event values to finished script. The page_event
 * functions build JSON and escape their string values; page_event_script and request_reply_script
 * then place ready JSON inside a call without escaping it again. Key order and spacing count too,
 * since whole strings are compared.
 */
#include "bridge/page_events.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

TEST(PageEvents, EveryEventHasItsExactText) {
    const std::pair<std::string, std::string> cases[] = {
        {page_event::ptt(true), R"({"type":"ptt","active":true})"},
        {page_event::ptt(false), R"({"type":"ptt","active":false})"},
        {page_event::toggle_mute(), R"({"type":"toggle_mute"})"},
        {page_event::toggle_deafen(), R"({"type":"toggle_deafen"})"},
        {page_event::deep_link("AbC", ""), R"({"type":"deep_link","invite":"AbC","add":""})"},
        {page_event::deep_link("", "u1"), R"({"type":"deep_link","invite":"","add":"u1"})"},
        {page_event::checking(), R"({"type":"checking"})"},
        {page_event::up_to_date(), R"({"type":"up_to_date"})"},
        {page_event::update_available("0.6.0", "0.5.0", "moscow"),
         R"({"type":"update_available","version":"0.6.0","current":"0.5.0","mirror":"moscow"})"},
        {page_event::updating(), R"({"type":"updating"})"},
        {page_event::restarting(), R"({"type":"restarting"})"},
        {page_event::check_error("offline"), R"({"type":"error","error":"offline","showBar":false})"},
        {page_event::install_error("disk full"), R"({"type":"error","error":"disk full","showBar":true})"},
    };
    // The two error builders share the type "error" and differ in showBar: false for a failed
    // check, true for a failed install.
    for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

TEST(PageEvents, StringValuesAreEscaped) {
    EXPECT_EQ(page_event::check_error("a \"b\""), R"({"type":"error","error":"a \"b\"","showBar":false})");
    // Unescaped, the quote in the first value would end the string and let the rest run as script;
    // as \" it stays text.
    EXPECT_EQ(page_event::deep_link("x\"});alert(1);//", "\\"),
              R"({"type":"deep_link","invite":"x\"});alert(1);//","add":"\\"})");
    EXPECT_EQ(page_event::update_available("1\n", "0.5.0", "c\""),
              R"({"type":"update_available","version":"1\n","current":"0.5.0","mirror":"c\""})");
}

TEST(PageEvents, ScriptsWrapTheJsonUnchanged) {
    // The && guard makes the script do nothing while the page has not defined the function,
    // instead of throwing.
    EXPECT_EQ(page_event_script(page_event::toggle_mute()),
              R"(window.__taviDesktopEvent && window.__taviDesktopEvent({"type":"toggle_mute"});)");
    EXPECT_EQ(request_reply_script(42, R"({"ok":false,"sources":[]})"),
              R"(window.__taviIpcResolve && window.__taviIpcResolve(42,{"ok":false,"sources":[]});)");
    // The largest 64-bit unsigned number, 2^64 - 1; passing through a signed type would print it
    // as -1.
    EXPECT_EQ(request_reply_script(18446744073709551615ULL, "{}"),
              "window.__taviIpcResolve && window.__taviIpcResolve(18446744073709551615,{});");
}

}  // namespace
}  // namespace tavi
