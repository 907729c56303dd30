#pragma once
// The window kit: the event loop on the main thread, its proxy, and the main window.
// Implemented per platform (GTK 3 on Linux, Win32 on Windows); unit tests use fakes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "kits/app_event.h"
#include "kits/task_progress.h"
#include "kits/tray_kit.h"

namespace tavi {

// A monitor's full rectangle, physical pixels, virtual-screen coordinates; its work area (without
// panels and docks) in the same unit, where the kit knows one; and its scale.
struct Monitor {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t work_width = 0;   // 0: the whole monitor
    uint32_t work_height = 0;
    double scale = 1.0;        // physical pixels per logical pixel
};

struct WindowPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct WindowSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

enum class PixelUnit { Physical, Logical };

// What the main window is created with; everything else keeps the kit's defaults (decorated,
// resizable, minimisable, maximisable, closable).
struct WindowAttributes {
    std::string title;
    WindowSize inner_size;
    PixelUnit inner_size_unit = PixelUnit::Logical;
    WindowSize min_inner_size;                  // logical pixels
    std::optional<WindowPoint> outer_position;  // physical pixels; nullopt lets the system choose
    bool prefer_dark_theme = true;
    // Shown maximised from the start; the size and position above are its normal placement.
    bool maximized = false;
    bool visible = true;  // false: created but not shown until show()
    // The window's icon at several sizes, each drawn at its size, for a kit that takes it from
    // pixels (GTK); the Win32 window class carries the executable's icon resource instead.
    std::vector<TrayImage> icon;
};

// The unread badge of the window's taskbar or dock entry. Count 0 clears it.
struct WindowBadge {
    uint32_t count = 0;
    // A small square picture of the badge, straight RGBA, rows from top to bottom, for kits
    // that draw it over the entry themselves (the Windows taskbar's overlay icon).
    uint32_t size = 0;
    std::vector<uint8_t> pixels;
    std::string description;  // what a screen reader says for it, "3 unread"
};

// The main window. Used on the main thread only.
class MainWindow {
public:
    virtual ~MainWindow() = default;

    virtual bool is_minimized() const = 0;
    virtual bool is_maximized() const = 0;
    virtual WindowSize client_size() const = 0;      // physical pixels
    virtual WindowPoint outer_position() const = 0;  // physical pixels

    virtual void maximize() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void restore() = 0;
    // Brings the window to the foreground with keyboard focus, unless it already is there.
    virtual void focus() = 0;

    // Whether the window is shown (minimised counts as shown); false while hidden in the tray.
    virtual bool is_visible() const = 0;
    // Whether the window is the active one, in front with the keyboard focus.
    virtual bool is_in_front() const = 0;
    // Draws the eye to the window's taskbar or dock entry until the window is next activated.
    virtual void request_attention() = 0;
    virtual void set_badge(const WindowBadge& badge) = 0;
    // The source's part of the progress bar on the window's taskbar button or dock entry, shown
    // combined with the other sources' parts; Hidden takes the part away.
    virtual void set_progress(ProgressSource source, const TaskProgress& part) = 0;
};

// What the loop reports to the application, always on the main thread, one call at a time.
class LoopHandler {
public:
    virtual ~LoopHandler() = default;
    virtual void on_loop_started() = 0;
    virtual void on_window_resized() = 0;
    virtual void on_window_moved() = 0;
    virtual void on_close_requested() = 0;
    virtual void on_app_event(AppEvent event) = 0;
    // Delivered once a drain of the proxy's queue has handed over every event queued, those
    // posted during the drain included: what only the latest of several events needs (the
    // unread badge of a burst of counts) is done here, once per drain.
    virtual void on_events_handled() {}
    // Delivered once after exit() was asked for.
    virtual void on_loop_ended() = 0;
};

// The event loop. Created on the main thread, which it then owns for the rest of the process.
class EventLoop {
public:
    virtual ~EventLoop() = default;

    virtual ProxyRef proxy() = 0;
    virtual std::vector<Monitor> monitors() = 0;
    virtual Result<std::unique_ptr<MainWindow>> create_window(const WindowAttributes& attributes) = 0;

    // Asks the loop to end: on_loop_ended follows, then the process ends with `exit_code`.
    virtual void exit(int exit_code) = 0;

    // Runs the loop until it ends; idle means asleep (no timers, no polling). Returns the exit
    // code asked for, which the caller hands back as the process's.
    virtual int run(LoopHandler& handler) = 0;
};

}  // namespace tavi
