#pragma once
// The stand-in's own view of the browser runtime's ABI: interface identifiers and vtable slot
// numbers, written from the interoperability notes and nothing else. The client's declarations
// are kept apart on purpose: an identifier or a slot that either side gets wrong then shows as a
// failed QueryInterface or a logged call of an unimplemented slot instead of agreeing silently.

#include <windows.h>

#include <cstdint>

namespace standin {

constexpr int hex_digit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" as a GUID.
constexpr GUID parse_guid(const char (&text)[37]) {
    auto field = [&text](int from, int digits) {
        uint64_t value = 0;
        for (int i = 0; i < digits; ++i) value = value * 16 + hex_digit(text[from + i]);
        return value;
    };
    GUID guid{static_cast<uint32_t>(field(0, 8)), static_cast<uint16_t>(field(9, 4)),
              static_cast<uint16_t>(field(14, 4)), {}};
    constexpr int tail[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(field(tail[i], 2));
    return guid;
}

namespace iid {
constexpr GUID environment = parse_guid("B96D755E-0319-4E92-A296-23436F46A1FC");
constexpr GUID options = parse_guid("2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5");
constexpr GUID controller = parse_guid("4D00C0D1-9434-4EB6-8078-8697A560334F");
constexpr GUID controller2 = parse_guid("C979903E-D4CA-4228-92EB-47EE3FA96EAB");
constexpr GUID view = parse_guid("76ECEACB-0462-4D94-AC83-423A6793775E");
constexpr GUID settings1 = parse_guid("E562E4F0-D7FA-43AC-8D71-C05150499F00");
constexpr GUID settings2 = parse_guid("EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A");
constexpr GUID settings3 = parse_guid("FDB5AB74-AF33-4854-84F0-0A631DEB5EBA");
constexpr GUID settings4 = parse_guid("CB56846C-4168-4D53-B04F-03B6D6796FF2");
constexpr GUID settings5 = parse_guid("183E7052-1D03-43A0-AB99-98E043B66B39");
constexpr GUID settings6 = parse_guid("11CB3ACD-9BC8-43B8-83BF-F40753714F87");
constexpr GUID message_args = parse_guid("0F99A40C-E962-4207-9E92-E3D542EFF849");
constexpr GUID new_window_args = parse_guid("34ACB11C-FC37-4418-9132-F9C21D1EAFB9");
constexpr GUID permission_args = parse_guid("973AE2EF-FF18-4894-8FB2-3C758F046810");
constexpr GUID deferral = parse_guid("C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0");
constexpr GUID navigation_starting_args = parse_guid("5B495469-E119-438A-9B18-7604F25F2E49");
constexpr GUID navigation_completed_args = parse_guid("30D68B7D-20D9-4752-A9CA-EC8448FBB5C1");
constexpr GUID source_changed_args = parse_guid("31E0E545-1DBA-4266-8914-F63848A1F7D7");
constexpr GUID content_loading_args = parse_guid("0C8A1275-9B6B-4901-87AD-70DF25BAFA6E");
constexpr GUID process_failed_args = parse_guid("8155A9A4-1474-4A86-8CAE-151B0FA6B8CA");
}  // namespace iid

// Slot numbers; IUnknown holds 0-2, a handler's Invoke is slot 3. A size is the whole vtable of
// the interface as the SDK declares it, so a call of any slot the stand-in leaves out reaches a
// logging stub, never memory past the table.
namespace slot {
constexpr int invoke = 3;

constexpr int options_get_arguments = 3, options_get_language = 5, options_get_target_version = 7,
              options_get_single_sign_on = 9;

constexpr int environment_create_controller = 3, environment_size = 8;

constexpr int controller_get_visible = 3, controller_put_visible = 4, controller_get_bounds = 5,
              controller_put_bounds = 6, controller_get_zoom = 7, controller_put_zoom = 8,
              controller_move_focus = 12, controller_get_parent = 21, controller_put_parent = 22,
              controller_notify_moved = 23, controller_close = 24, controller_get_view = 25,
              controller_get_background = 26, controller_put_background = 27, controller_size = 28;

constexpr int view_get_settings = 3, view_get_source = 4, view_navigate = 5, view_navigate_to_string = 6,
              view_add_navigation_starting = 7, view_remove_navigation_starting = 8,
              view_add_content_loading = 9, view_remove_content_loading = 10, view_add_source_changed = 11,
              view_remove_source_changed = 12, view_add_history_changed = 13, view_remove_history_changed = 14,
              view_add_navigation_completed = 15, view_remove_navigation_completed = 16,
              view_add_permission = 23, view_remove_permission = 24, view_add_process_failed = 25,
              view_remove_process_failed = 26, view_add_script = 27, view_remove_script = 28,
              view_execute_script = 29, view_reload = 31, view_post_json = 32, view_post_string = 33,
              view_add_message = 34, view_remove_message = 35, view_browser_process_id = 37, view_stop = 43,
              view_add_new_window = 44, view_remove_new_window = 45, view_size = 61;

// Settings 1-6: getter at the odd slot, putter right after it.
constexpr int settings_user_agent_get = 21, settings_user_agent_put = 22, settings_size = 33;

constexpr int message_get_source = 3, message_get_json = 4, message_get_string = 5, message_size = 6;
constexpr int new_window_get_uri = 3, new_window_put_new_window = 4, new_window_get_new_window = 5,
              new_window_put_handled = 6, new_window_get_handled = 7, new_window_get_user_initiated = 8,
              new_window_size = 11;
constexpr int permission_get_uri = 3, permission_get_kind = 4, permission_get_user_initiated = 5,
              permission_get_state = 6, permission_put_state = 7, permission_get_deferral = 8, permission_size = 9;
constexpr int deferral_complete = 3, deferral_size = 4;
constexpr int starting_get_uri = 3, starting_get_user_initiated = 4, starting_get_redirected = 5,
              starting_get_cancel = 7, starting_put_cancel = 8, starting_get_id = 9, starting_size = 10;
constexpr int completed_get_success = 3, completed_get_status = 4, completed_get_id = 5, completed_size = 6;
constexpr int source_changed_get_new_document = 3, source_changed_size = 4;
constexpr int content_loading_get_error_page = 3, content_loading_get_id = 4, content_loading_size = 5;
constexpr int process_failed_get_kind = 3, process_failed_size = 4;
}  // namespace slot

constexpr int WEB_ERROR_OPERATION_CANCELED = 14;
constexpr int PROCESS_FAILED_BROWSER_EXITED = 0;

}  // namespace standin
