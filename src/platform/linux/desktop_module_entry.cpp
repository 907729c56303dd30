// The desktop module's exported symbols: its build identifier and its table of kit factories.

#include <string_view>
#include <type_traits>

#include "kits/desktop_kits.h"
#include "kits/key_state.h"
#include "platform/linux/build_id.h"
#include "platform/linux/desktop_module.h"

extern "C" __attribute__((visibility("default"))) const char tavi_desktop_module_build_id[] = TAVI_BUILD_ID;

extern "C" __attribute__((visibility("default"))) const tavi::platform::DesktopModuleKits* tavi_desktop_module_kits() {
    static constexpr tavi::platform::DesktopModuleKits kits{
        .create_event_loop = &tavi::platform::create_event_loop,
        .create_web_view_kit = &tavi::platform::create_web_view_kit,
        .create_tray_kit = &tavi::platform::create_tray_kit,
        .open_key_reader = &tavi::platform::open_key_reader,
        .open_shortcuts_portal = &tavi::platform::open_shortcuts_portal,
    };
    return &kits;
}

// The loader looks both up by these names and uses them as these types.
static_assert(std::string_view(tavi::platform::DESKTOP_MODULE_ENTRY) == "tavi_desktop_module_kits");
static_assert(std::string_view(tavi::platform::DESKTOP_MODULE_BUILD_ID) == "tavi_desktop_module_build_id");
static_assert(std::is_same_v<decltype(&tavi_desktop_module_kits), tavi::platform::DesktopModuleEntry>);
