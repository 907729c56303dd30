#pragma once
// The Linux desktop kits as a module: GTK 3, WebKitGTK 4.1, the D-Bus tray and the X11 key
// reader live in "tavi-desktop.so", a shared object beside the executable. Only the windowed
// start loads it (by full path from the executable's folder), so "--version", the update modes
// and a hand-over to a running client never load GTK and WebKit's many libraries.
//
// The module holds only the kits: what they use of tavi_core, tavi_platform and tavi_common is
// the executable's own code, which the executable exports to it, so there is one copy of every
// library's state. Both sides use the system's C++ runtime (libstdc++.so), one in the process.
//
// Module and executable must come from the same build: the table below has no version of its
// own. Both carry the build's identifier (TAVI_BUILD_ID, build_id.h); the module exports its copy as
// DESKTOP_MODULE_BUILD_ID and the loader compares it with its own before using the table.

#include <memory>

#include "common/result.h"
#include "kits/key_reader.h"
#include "kits/shortcuts_portal.h"
#include "kits/tray_kit.h"
#include "kits/web_view_kit.h"
#include "kits/window_kit.h"

namespace tavi::platform {

// The module's file name, in the executable's folder; also its name in a release manifest.
inline constexpr char DESKTOP_MODULE_FILE_NAME[] = "tavi-desktop.so";

// The module's kit factories: those of kits/desktop_kits.h and kits/key_state.h.
struct DesktopModuleKits {
    Result<std::unique_ptr<EventLoop>> (*create_event_loop)();
    std::unique_ptr<WebViewKit> (*create_web_view_kit)();
    std::unique_ptr<TrayKit> (*create_tray_kit)();
    std::unique_ptr<KeyReader> (*open_key_reader)();
    std::unique_ptr<ShortcutsPortal> (*open_shortcuts_portal)();
};

using DesktopModuleEntry = const DesktopModuleKits* (*)();
inline constexpr char DESKTOP_MODULE_ENTRY[] = "tavi_desktop_module_kits";
// A NUL-terminated char array: the build identifier the module was built with.
inline constexpr char DESKTOP_MODULE_BUILD_ID[] = "tavi_desktop_module_build_id";

}  // namespace tavi::platform
