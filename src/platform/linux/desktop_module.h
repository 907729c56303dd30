#pragma once
// The Linux desktop kits as a module: GTK 3, WebKitGTK 4.1, the D-Bus tray and the X11 key
// reader are built a second time as a shared object whose bytes the executable carries. Only the
// windowed start loads it, so "--version", the update modes and a hand-over to a running client
// never load GTK and WebKit's many libraries. The release stays the one executable file.
//
// The module exports one symbol, DESKTOP_MODULE_ENTRY, a function of type DesktopModuleEntry.
// Module and executable come from the same build, so the table needs no version of its own.
//
// Each side has its own copy of the code it uses of tavi_platform and tavi_common (statics in it
// are not shared), and its own C++ runtime: the executable's is linked in, the module uses the
// system's libstdc++ with GTK and WebKit. What crosses between them is objects behind the kit
// interfaces, std::function, std::string and the other standard types, which both runtimes lay
// out alike and free through the one C library; no exception may cross.

#include <memory>
#include <span>

#include "kits/window_kit.h"
#include "common/result.h"
#include "kits/web_view_kit.h"
#include "kits/key_reader.h"
#include "kits/tray_kit.h"

namespace tavi::platform {

// The module's kit factories: those of platform/desktop_kits.h and platform/key_state.h.
struct DesktopModuleKits {
    Result<std::unique_ptr<EventLoop>> (*create_event_loop)();
    std::unique_ptr<WebViewKit> (*create_web_view_kit)();
    std::unique_ptr<TrayKit> (*create_tray_kit)();
    std::unique_ptr<KeyReader> (*open_key_reader)();
};

using DesktopModuleEntry = const DesktopModuleKits* (*)();
inline constexpr char DESKTOP_MODULE_ENTRY[] = "tavi_desktop_module_kits";

// The module's bytes, embedded in the executable at build time (desktop_module_bytes.cpp).
std::span<const unsigned char> embedded_desktop_module();

}  // namespace tavi::platform
