// window.txt: whatever the file holds, what is read is a placement the client may use (or the
// empty one), and writing it and reading it again gives the same placement.

#include <string>

#include "placement/window_placement.h"
#include "properties/properties.h"

namespace tavi::fuzz {

std::string check_window_placement(std::string_view input) {
    const WindowPlacement placement = parse_window_placement(input);
    if (placement == WindowPlacement{}) return {};
    if (placement.width < MIN_SAVED_WIDTH || placement.height < MIN_SAVED_HEIGHT || placement.width > MAX_SAVED_SIZE ||
        placement.height > MAX_SAVED_SIZE) {
        return "a size outside the saved range was read";
    }
    WindowPlacement reread = parse_window_placement(format_window_placement(placement));
    // The file always holds a position; one that was never saved reads back as (0, 0).
    if (!placement.has_position) reread.has_position = false;
    if (reread != placement) return "a placement does not round-trip";
    return {};
}

}  // namespace tavi::fuzz
