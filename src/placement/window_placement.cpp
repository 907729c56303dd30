#include "placement/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/text.h"
#include "state/state_file.h"

namespace tavi {

namespace {

constexpr std::string_view PLACEMENT_FILE = "window.txt";
constexpr WindowSize DEFAULT_INNER_SIZE{1280, 800};  // logical pixels
constexpr WindowSize MIN_INNER_SIZE{820, 560};       // logical pixels

bool has_saved_size(const WindowPlacement& placement) {
    return placement.width >= MIN_SAVED_WIDTH && placement.height >= MIN_SAVED_HEIGHT;
}

// A monitor edge plus its extent, held at the signed 32-bit limits.
int64_t saturated_end(int32_t start, uint32_t extent) {
    return std::min<int64_t>(int64_t{start} + extent, std::numeric_limits<int32_t>::max());
}

}  // namespace

std::string format_window_placement(const WindowPlacement& placement) {
    return "x=" + std::to_string(placement.x) + "\ny=" + std::to_string(placement.y) +
           "\nw=" + std::to_string(placement.width) + "\nh=" + std::to_string(placement.height) +
           "\nmaximized=" + (placement.maximized ? "1" : "0") + "\n";
}

WindowPlacement parse_window_placement(std::string_view text) {
    WindowPlacement read;
    bool x_seen = false;
    bool y_seen = false;
    for (std::string_view line : text::split(text, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = text::trim(line.substr(0, equals));
        const std::string_view value = text::trim(line.substr(equals + 1));
        if (key == "x" || key == "y") {
            if (const auto parsed = text::parse_i32(value)) {
                (key == "x" ? read.x : read.y) = *parsed;
                (key == "x" ? x_seen : y_seen) = true;
            }
        } else if (key == "w" || key == "h") {
            if (const auto parsed = text::parse_u32(value)) (key == "w" ? read.width : read.height) = *parsed;
        } else if (key == "maximized") {
            read.maximized = value == "true" || value == "1";
        }
    }
    if (!has_saved_size(read) || read.width > MAX_SAVED_SIZE || read.height > MAX_SAVED_SIZE) return {};
    read.has_position = x_seen && y_seen;
    return read;
}

WindowPlacement load_window_placement() {
    const auto content = read_state_file(PLACEMENT_FILE);
    return content ? parse_window_placement(*content) : WindowPlacement{};
}

void save_window_placement(const WindowPlacement& placement) {
    if (!has_saved_size(placement)) return;
    // Losing the placement only costs the next start its position.
    (void)write_state_file(PLACEMENT_FILE, format_window_placement(placement));
}

bool is_position_visible(const WindowPlacement& placement, const Monitor& monitor) {
    // 64-bit so that no edge of the window or the monitor can overflow on the way.
    const int64_t left = monitor.x;
    const int64_t top = monitor.y;
    const int64_t right = saturated_end(monitor.x, monitor.width);
    const int64_t bottom = saturated_end(monitor.y, monitor.height);
    const int64_t half = static_cast<int32_t>(placement.width) / 2;
    const int64_t x = placement.x;
    const int64_t y = placement.y;
    return x >= left - half && x < right - 80 && y >= top - 40 && y < bottom - 80;
}

void capture_window_placement(const MainWindow& window, WindowPlacement& placement) {
    if (window.is_minimized()) return;
    placement.maximized = window.is_maximized();
    if (placement.maximized) return;
    const WindowSize size = window.client_size();
    if (size.width >= MIN_SAVED_WIDTH && size.height >= MIN_SAVED_HEIGHT) {
        placement.width = size.width;
        placement.height = size.height;
    }
    const WindowPoint position = window.outer_position();
    placement.x = position.x;
    placement.y = position.y;
    placement.has_position = true;
}

namespace {

uint32_t to_physical(uint32_t logical, double scale) { return static_cast<uint32_t>(std::lround(logical * scale)); }
uint32_t to_logical(uint32_t physical, double scale) { return static_cast<uint32_t>(physical / scale); }

WindowSize work_area_of(const Monitor& monitor) {
    if (monitor.work_width == 0 || monitor.work_height == 0) return {monitor.width, monitor.height};
    return {monitor.work_width, monitor.work_height};
}

// The client sizes below leave room for this much of the window manager's frame (title bar and
// borders) around them, so that the whole window fits.
constexpr WindowSize FRAME_ALLOWANCE{16, 64};  // logical pixels

bool fits(WindowSize size, WindowSize room) { return size.width <= room.width && size.height <= room.height; }

void fit_into_work_area(WindowAttributes& attributes, const Monitor& monitor) {
    const double scale = monitor.scale > 0 ? monitor.scale : 1.0;
    const WindowSize work = work_area_of(monitor);
    const WindowSize frame{to_physical(FRAME_ALLOWANCE.width, scale), to_physical(FRAME_ALLOWANCE.height, scale)};
    if (work.width <= frame.width || work.height <= frame.height) return;
    const WindowSize room{work.width - frame.width, work.height - frame.height};
    WindowSize size = attributes.inner_size;
    if (attributes.inner_size_unit == PixelUnit::Logical)
        size = {to_physical(size.width, scale), to_physical(size.height, scale)};
    if (fits(size, room)) return;
    attributes.inner_size = {std::min(size.width, room.width), std::min(size.height, room.height)};
    attributes.inner_size_unit = PixelUnit::Physical;
    const WindowSize minimum{to_physical(MIN_INNER_SIZE.width, scale), to_physical(MIN_INNER_SIZE.height, scale)};
    if (fits(minimum, room)) return;
    attributes.min_inner_size = {std::min(MIN_INNER_SIZE.width, to_logical(room.width, scale)),
                                 std::min(MIN_INNER_SIZE.height, to_logical(room.height, scale))};
    attributes.maximized = true;
}

}  // namespace

MainWindowSetup main_window_attributes(const WindowPlacement& placement, const std::vector<Monitor>& monitors) {
    MainWindowSetup setup;
    WindowAttributes& attributes = setup.attributes;
    attributes.title = "Tavi";
    if (has_saved_size(placement)) {
        attributes.inner_size = {placement.width, placement.height};
        attributes.inner_size_unit = PixelUnit::Physical;
    } else {
        attributes.inner_size = DEFAULT_INNER_SIZE;
        attributes.inner_size_unit = PixelUnit::Logical;
    }
    attributes.min_inner_size = MIN_INNER_SIZE;
    const auto shown_on = std::find_if(monitors.begin(), monitors.end(),
                                       [&](const Monitor& monitor) { return is_position_visible(placement, monitor); });
    if (placement.has_position && shown_on != monitors.end())
        attributes.outer_position = WindowPoint{placement.x, placement.y};
    attributes.prefer_dark_theme = true;
    attributes.maximized = placement.maximized;
    if (attributes.outer_position) {
        fit_into_work_area(attributes, *shown_on);
    } else if (!monitors.empty()) {
        fit_into_work_area(attributes, monitors.front());
    }
    return setup;
}

}  // namespace tavi
