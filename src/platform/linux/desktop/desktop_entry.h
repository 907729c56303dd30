#pragma once
// How the desktop knows the client: the name of the desktop entry it is launched from (without
// ".desktop") and the application's name. The window's class and every notification carry the
// entry's name, so that docks and notification settings tie them to the entry.

namespace tavi::platform {

inline constexpr const char* DESKTOP_ENTRY_ID = "example.tavi.Tavi";
inline constexpr const char* APPLICATION_NAME = "Tavi";

}  // namespace tavi::platform
