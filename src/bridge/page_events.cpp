/*
 * Assembles JSON in fixed shapes and wraps finished JSON in a guarded call to a page function. The
 * event builders put their text values through quoted, while event names and the showBar word are
 * joined in raw. page_event_script and request_reply_script escape nothing, so escaping has to be
 * done before they are called.
 */
#include "bridge/page_events.h"

#include "bridge/json_escape.h"

namespace tavi::page_event {

namespace {

std::string quoted(std::string_view value) { return "\"" + json_escape(value) + "\""; }

std::string simple(std::string_view type) { return "{\"type\":\"" + std::string(type) + "\"}"; }

// `show_bar` goes in without quotes so that the page gets a JSON boolean; it must be the text true
// or false.
std::string error_event(std::string_view error, std::string_view show_bar) {
    return "{\"type\":\"error\",\"error\":" + quoted(error) + ",\"showBar\":" + std::string(show_bar) + "}";
}

}  // namespace

std::string ptt(bool active) {
    return std::string("{\"type\":\"ptt\",\"active\":") + (active ? "true" : "false") + "}";
}

std::string toggle_mute() { return simple("toggle_mute"); }
std::string toggle_deafen() { return simple("toggle_deafen"); }

std::string deep_link(std::string_view invite, std::string_view add) {
    return "{\"type\":\"deep_link\",\"invite\":" + quoted(invite) + ",\"add\":" + quoted(add) + "}";
}

std::string checking() { return simple("checking"); }
std::string up_to_date() { return simple("up_to_date"); }

std::string update_available(std::string_view version, std::string_view current, std::string_view mirror) {
    return "{\"type\":\"update_available\",\"version\":" + quoted(version) + ",\"current\":" + quoted(current) +
           ",\"mirror\":" + quoted(mirror) + "}";
}

std::string updating() { return simple("updating"); }
std::string restarting() { return simple("restarting"); }

std::string check_error(std::string_view error) { return error_event(error, "false"); }
std::string install_error(std::string_view error) { return error_event(error, "true"); }

}  // namespace tavi::page_event

namespace tavi {

std::string page_event_script(std::string_view json) {
    return "window.__taviDesktopEvent && window.__taviDesktopEvent(" + std::string(json) + ");";
}

// The page receives the id as a JavaScript number, which is exact up to 2^53.
std::string request_reply_script(uint64_t id, std::string_view reply_json) {
    return "window.__taviIpcResolve && window.__taviIpcResolve(" + std::to_string(id) + "," + std::string(reply_json) +
           ");";
}

}  // namespace tavi
