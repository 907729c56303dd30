#pragma once
// The JSON texts of the page events and the two scripts that carry JSON into the page.
//
// Every string value is passed through json_escape; the JSON has no white space and no fields
// beyond the ones shown. The native side only builds these texts; it never parses JSON.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavi::page_event {

std::string ptt(bool active);       // {"type":"ptt","active":true|false}
std::string toggle_mute();          // {"type":"toggle_mute"}
std::string toggle_deafen();        // {"type":"toggle_deafen"}
// {"type":"deep_link","invite":"..","add":".."}; an absent code is passed as the empty text.
std::string deep_link(std::string_view invite, std::string_view add);
std::string checking();             // {"type":"checking"}
std::string up_to_date();           // {"type":"up_to_date"}
// {"type":"update_available","version":"..","current":"..","mirror":".."}
std::string update_available(std::string_view version, std::string_view current, std::string_view mirror);
std::string updating();             // {"type":"updating"}
std::string restarting();           // {"type":"restarting"}
std::string check_error(std::string_view error);    // {"type":"error","error":"..","showBar":false}
std::string install_error(std::string_view error);  // {"type":"error","error":"..","showBar":true}

}  // namespace tavi::page_event

namespace tavi {

// "window.__taviDesktopEvent && window.__taviDesktopEvent(<json>);" — does nothing in a page
// that defines no handler.
std::string page_event_script(std::string_view json);

// "window.__taviIpcResolve && window.__taviIpcResolve(<id>,<reply_json>);" with the id in decimal.
std::string request_reply_script(uint64_t id, std::string_view reply_json);

}  // namespace tavi
