#pragma once
// The main window's saved placement (window.txt in the data folder) and the attributes the window
// is created with. Main thread only: read at start-up, then owned by the event-loop handler.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kits/window_kit.h"

namespace tavi {

struct WindowPlacement {
    int32_t x = 0;          // outer left edge, physical pixels, virtual-screen coordinates
    int32_t y = 0;          // outer top edge
    uint32_t width = 0;     // client area, physical pixels
    uint32_t height = 0;
    bool has_position = false;
    bool maximized = false;

    bool operator==(const WindowPlacement&) const = default;
};

// Below these a placement counts as not saved.
inline constexpr uint32_t MIN_SAVED_WIDTH = 400;
inline constexpr uint32_t MIN_SAVED_HEIGHT = 300;
// Above this a size read from window.txt disregards the whole file.
inline constexpr uint32_t MAX_SAVED_SIZE = 16384;

// The text of window.txt: "x=..\ny=..\nw=..\nh=..\nmaximized=0|1\n".
std::string format_window_placement(const WindowPlacement& placement);

// Reads window.txt's text: lines "key=value" (CR before LF dropped, key and value trimmed, keys
// case-sensitive, last parsable line wins, bad lines skipped). A size outside 400..16384 x
// 300..16384 gives the empty placement, dropping position and maximised state too.
WindowPlacement parse_window_placement(std::string_view text);

// window.txt as parsed above; the empty placement when it is missing, unreadable or not UTF-8.
WindowPlacement load_window_placement();

// Writes window.txt whole unless the size is below 400 x 300. Failures are silent.
void save_window_placement(const WindowPlacement& placement);

// Whether a window at the saved position would show enough of itself on this monitor (its full
// rectangle): x from left - width/2 up to right - 80, y from top - 40 up to bottom - 80.
bool is_position_visible(const WindowPlacement& placement, const Monitor& monitor);

// Refreshes the placement from the live window. Nothing while minimised; only the maximised flag
// while maximised, so the last normal position and size survive; otherwise the client size (when
// at least 400 x 300) and the outer position.
void capture_window_placement(const MainWindow& window, WindowPlacement& placement);

struct MainWindowSetup {
    WindowAttributes attributes;
};

// Title "Tavi"; the saved client size in physical pixels, else 1280 x 800 logical; minimum
// 820 x 560 logical; the saved position only when some monitor passes is_position_visible; dark
// theme; shown maximised from the start when the placement says so. The window never opens larger
// than the work area of the monitor it opens on (the first that shows its position, else the
// first): a larger size is cut to the work area, and where even the minimum does not fit (a high
// scale on a small screen) the minimum is cut too and the window opens maximised.
MainWindowSetup main_window_attributes(const WindowPlacement& placement, const std::vector<Monitor>& monitors);

}  // namespace tavi
