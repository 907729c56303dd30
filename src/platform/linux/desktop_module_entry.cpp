// The one exported symbol of the desktop module: its table of kit factories.

#include <string_view>
#include <type_traits>

#include "kits/desktop_kits.h"
#include "kits/key_state.h"
#include "platform/linux/desktop_module.h"

extern "C" __attribute__((visibility("default"))) const tavi::platform::DesktopModuleKits* tavi_desktop_module_kits() {
    static constexpr tavi::platform::DesktopModuleKits kits{
        .create_event_loop = &tavi::platform::create_event_loop,
        .create_web_view_kit = &tavi::platform::create_web_view_kit,
        .create_tray_kit = &tavi::platform::create_tray_kit,
        .open_key_reader = &tavi::platform::open_key_reader,
    };
    return &kits;
}

// The loader looks the entry up by this name and calls it through this type.
static_assert(std::string_view(tavi::platform::DESKTOP_MODULE_ENTRY) == "tavi_desktop_module_kits");
static_assert(std::is_same_v<decltype(&tavi_desktop_module_kits), tavi::platform::DesktopModuleEntry>);
