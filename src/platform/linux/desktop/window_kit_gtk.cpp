// The window kit over GTK 3 on the GLib main loop of the process's first thread.
//
// GDK is limited to its X11 backend (XWayland under Wayland), so that window positions can be
// set and read and the push-to-talk key reader sees the same display. The display is opened by
// the first create_window or monitors call: without one, create_window fails with the reason.
//
// The proxy is the portable event queue; a post attaches one idle source to the main context
// (which wakes it) unless a drain is already due, and the drain hands the events to the handler in
// posting order. While the loop is idle nothing is scheduled at all: no timers, no polling.
//
// SIGTERM, SIGINT and SIGHUP (a logout, a service manager's stop, kill, Ctrl+C in a terminal) are
// taken over by the loop from its creation to its destruction and posted as Quit, so that they
// wind down as the tray's quit does: the placement saved and instance.txt removed. Once the loop
// is gone they end the process as they would without it.

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kits/desktop_kits.h"
#include "kits/event_queue.h"
#include "platform/env.h"
#include "platform/linux/desktop/desktop_entry.h"
#include "platform/linux/desktop/launcher_entry_dbus.h"
#include "platform/linux/desktop/main_window_gtk.h"

// Xlib's macros (Status among them) must come after the portable headers.
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavi::platform {
namespace {

// Opens the display once for the whole process; false when there is none.
bool gtk_ready() {
    static const bool ready = [] {
        // The portable code relies on the C locale for number formatting; GTK keeps its hands off.
        gtk_disable_setlocale();
        gdk_set_allowed_backends("x11");
        if (gtk_init_check(nullptr, nullptr) != TRUE) return false;
        // WM_CLASS's class names the desktop entry, so that docks tie the window to it (set after
        // the initialisation, which sets its own from the program's name).
        gdk_set_program_class(DESKTOP_ENTRY_ID);
        return true;
    }();
    return ready;
}

std::string no_display_text() {
    const auto display = get_env("DISPLAY");
    if (!display || display->empty()) return "cannot open an X11 display: DISPLAY is not set";
    return "cannot open the X11 display \"" + *display + "\"";
}

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

// The proxy's wake-up: one idle source on the main context (attaching it wakes the context) that
// drains the queue, if the queue still exists when it runs.
void schedule_drain(std::weak_ptr<EventQueue> queue) {
    using WeakQueue = std::weak_ptr<EventQueue>;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            if (auto queue = static_cast<WeakQueue*>(data)->lock()) queue->drain();
            return G_SOURCE_REMOVE;
        },
        new WeakQueue(std::move(queue)), [](gpointer data) { delete static_cast<WeakQueue*>(data); });
    g_source_attach(source, g_main_context_default());  // thread-safe
    g_source_unref(source);
}

std::shared_ptr<EventQueue> make_glib_queue(std::shared_ptr<LoopDispatch> dispatch) {
    auto self = std::make_shared<std::weak_ptr<EventQueue>>();
    auto queue = std::make_shared<EventQueue>(std::move(dispatch), [self] { schedule_drain(*self); });
    *self = queue;
    return queue;
}

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

using QuitSignalSources = std::array<guint, std::size(QUIT_SIGNALS)>;

// Each signal becomes a Quit on the loop's queue; the handler runs on the main thread, where
// GLib dispatches its signal sources. Gives the sources, which the loop removes when it goes:
// GLib then gives each signal its default action back.
QuitSignalSources post_quit_on_signals(const std::shared_ptr<EventQueue>& queue) {
    using WeakQueue = std::weak_ptr<EventQueue>;
    QuitSignalSources sources{};
    for (size_t i = 0; i < sources.size(); ++i) {
        sources[i] = g_unix_signal_add_full(
            G_PRIORITY_DEFAULT, QUIT_SIGNALS[i],
            [](gpointer data) -> gboolean {
                if (auto queue = static_cast<WeakQueue*>(data)->lock()) queue->post_app_event(Quit{});
                return G_SOURCE_CONTINUE;
            },
            new WeakQueue(queue), [](gpointer data) { delete static_cast<WeakQueue*>(data); });
    }
    return sources;
}

// Each size as drawn; the window manager picks the one that fits.
void set_window_icon(GtkWindow* window, const std::vector<TrayImage>& sizes) {
    GList* icons = nullptr;
    for (const TrayImage& image : sizes) {
        GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
        const int side = static_cast<int>(image.size);
        icons =
            g_list_append(icons, gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4));
        g_bytes_unref(bytes);
    }
    gtk_window_set_icon_list(window, icons);  // the first is also what gtk_window_get_icon gives
    g_list_free_full(icons, g_object_unref);
}

int scale_of(GtkWidget* widget) { return std::max(1, gtk_widget_get_scale_factor(widget)); }

// The states in which the window's rectangle is not the one it has in the normal state.
constexpr int NOT_NORMAL_STATES =
    GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;

// How long a rectangle seen in the normal state must stand before it counts as the normal
// placement. A window manager moves and resizes a window that it maximises before or after it
// announces the new state, and the two may reach the client in separate reads: a rectangle that a
// state change follows within this time was the state change's own.
constexpr guint NORMAL_PLACEMENT_SETTLE_MS = 250;

// How long a maximise the client asked for counts as under way when the window manager does not
// answer it with a state change. Rectangles seen meanwhile wait: a state change discards them, and
// without one (the window manager declined, or the person un-maximised the window before the
// client heard it was maximised) they settle once this time is over.
constexpr gint64 OWN_MAXIMIZE_IN_FLIGHT_US = 1'000'000;

// The main window: a GTK toplevel whose close button is reported, never obeyed, and whose size,
// position and state changes are reported to the loop's handler.
//
// The placement it reports (client_size, outer_position) is the normal one: the last rectangle
// that a configure event showed while the window was in the normal state, that stood for the
// settle time before any state change, and that no maximise of its own under way had asked for. So neither the window
// manager's moves while it maximises nor the maximised rectangle ever become the normal placement,
// whichever order the configure and state events arrive in.
class GtkMainWindow final : public MainWindow {
public:
    GtkMainWindow(std::shared_ptr<LoopDispatch> dispatch, const WindowAttributes& attributes)
        : dispatch_(std::move(dispatch)), widget_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
        g_object_ref_sink(widget_);
        GtkWindow* window = GTK_WINDOW(widget_);
        const int scale = scale_of(widget_);
        gtk_window_set_title(window, attributes.title.c_str());
        if (!attributes.icon.empty()) set_window_icon(window, attributes.icon);

        int width = static_cast<int>(attributes.inner_size.width);
        int height = static_cast<int>(attributes.inner_size.height);
        if (attributes.inner_size_unit == PixelUnit::Physical) {
            width = std::max(1, width / scale);
            height = std::max(1, height / scale);
        }
        gtk_window_set_default_size(window, width, height);
        normal_.width = width;
        normal_.height = height;

        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(attributes.min_inner_size.width);
        geometry.min_height = static_cast<int>(attributes.min_inner_size.height);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);

        // A position given before the window is mapped becomes the user-position hint, which
        // window managers honour; without one the window manager places the window.
        if (attributes.outer_position) {
            normal_.x = attributes.outer_position->x / scale;
            normal_.y = attributes.outer_position->y / scale;
            gtk_window_move(window, normal_.x, normal_.y);
        }
        if (attributes.prefer_dark_theme) {
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
        }

        g_signal_connect(widget_, "delete-event", G_CALLBACK(&GtkMainWindow::on_delete), this);
        g_signal_connect(widget_, "configure-event", G_CALLBACK(&GtkMainWindow::on_configure), this);
        g_signal_connect(widget_, "window-state-event", G_CALLBACK(&GtkMainWindow::on_state), this);
        g_signal_connect(widget_, "map-event", G_CALLBACK(&GtkMainWindow::on_map), this);
        g_signal_connect(widget_, "focus-in-event", G_CALLBACK(&GtkMainWindow::on_focus_in), this);
        if (attributes.maximized) maximize();
        if (attributes.visible) gtk_widget_show(widget_);
    }

    ~GtkMainWindow() override {
        cancel_settling();
        g_signal_handlers_disconnect_by_data(widget_, this);
        gtk_widget_destroy(widget_);
        g_object_unref(widget_);
    }

    GtkWindow* gtk_window() const { return GTK_WINDOW(widget_); }

    // A hidden window answers with the state it had when it was hidden: a withdrawn window has no
    // maximised state of its own any more, and a capture taken then (a quit from the tray) must
    // keep what the close saved.
    bool is_minimized() const override {
        if (hidden_) return hidden_->minimized;
        return (current_state() & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    bool is_maximized() const override {
        if (hidden_) return hidden_->maximized;
        return (current_state() & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    }

    WindowSize client_size() const override {
        const int scale = scale_of(widget_);
        return {static_cast<uint32_t>(std::max(0, normal_.width) * scale),
                static_cast<uint32_t>(std::max(0, normal_.height) * scale)};
    }

    WindowPoint outer_position() const override {
        const int scale = scale_of(widget_);
        return {normal_.x * scale, normal_.y * scale};
    }

    void maximize() override {
        own_maximize_since_ = g_get_monotonic_time();
        cancel_settling();
        gtk_window_maximize(gtk_window());
    }

    // A hidden window is withdrawn, and a window manager places a window that maps again like a
    // new one: showing puts it back at its normal placement, maximised again if it was.
    void show() override {
        if (gtk_widget_get_visible(widget_)) return;
        if (hidden_) {
            gtk_window_move(gtk_window(), normal_.x, normal_.y);
            if (hidden_->maximized) maximize();
            hidden_.reset();
        }
        gtk_widget_show(widget_);
    }

    void hide() override {
        if (!gtk_widget_get_visible(widget_)) return;
        commit_settling();
        HiddenState state;
        state.maximized = is_maximized();
        state.minimized = is_minimized();
        hidden_ = state;
        gtk_widget_hide(widget_);
    }

    void restore() override { gtk_window_deiconify(gtk_window()); }

    void focus() override {
        show();
        if (gtk_window_is_active(gtk_window())) return;
        // A fresh server timestamp: the window manager's focus-stealing prevention lets a request
        // made on the user's behalf (a tray click, a second launch) through.
        GdkWindow* gdk_window = gtk_widget_get_window(widget_);
        const guint32 time = gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)
                                 ? gdk_x11_get_server_time(gdk_window)
                                 : GDK_CURRENT_TIME;
        gtk_window_present_with_time(gtk_window(), time);
    }

    bool is_visible() const override { return gtk_widget_get_visible(widget_); }

    bool is_in_front() const override { return gtk_widget_get_visible(widget_) && gtk_window_is_active(gtk_window()); }

    // The urgency hint stays until the window next has the focus (on_focus_in).
    void request_attention() override { gtk_window_set_urgency_hint(gtk_window(), TRUE); }

    // Docks draw the count themselves from the launcher entry's count.
    void set_badge(const WindowBadge& badge) override { announce_launcher_count(badge.count); }
    void set_progress(ProgressSource source, const TaskProgress& part) override {
        announce_launcher_progress(source, part);
    }

private:
    // Logical pixels, as GTK reports them; x and y are the frame's corner.
    struct Rectangle {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rectangle&) const = default;
    };

    struct HiddenState {
        bool maximized = false;
        bool minimized = false;
    };

    // GDK's state as of the last event it has read from the server, which may be ahead of the
    // state events dispatched so far.
    int current_state() const {
        GdkWindow* gdk_window = gtk_widget_get_window(widget_);
        return gdk_window != nullptr ? static_cast<int>(gdk_window_get_state(gdk_window)) : 0;
    }

    bool own_maximize_in_flight() const {
        return own_maximize_since_ != 0 && g_get_monotonic_time() - own_maximize_since_ < OWN_MAXIMIZE_IN_FLIGHT_US;
    }

    Rectangle live_rectangle() const {
        Rectangle now;
        gtk_window_get_position(gtk_window(), &now.x, &now.y);  // the frame's corner while mapped
        gtk_window_get_size(gtk_window(), &now.width, &now.height);
        return now;
    }

    void note_configure() {
        if ((current_state() & NOT_NORMAL_STATES) != 0) return;
        seen_.push_back({live_rectangle(), g_get_monotonic_time()});
        if (settle_source_ == 0) schedule_settling(NORMAL_PLACEMENT_SETTLE_MS);
    }

    // Where the window manager has just put the window: unless a maximise of the client's own is
    // under way, no state change can be, so the rectangle is the normal placement at once.
    void note_map() {
        if ((current_state() & NOT_NORMAL_STATES) != 0) return;
        seen_.push_back({live_rectangle(), g_get_monotonic_time()});
        if (!own_maximize_in_flight()) {
            commit_settling();
        } else if (settle_source_ == 0) {
            schedule_settling(NORMAL_PLACEMENT_SETTLE_MS);
        }
    }

    void schedule_settling(guint delay_ms) {
        settle_source_ = g_timeout_add(delay_ms, &GtkMainWindow::on_settled, this);
    }

    void cancel_settling() {
        if (settle_source_ != 0) g_source_remove(settle_source_);
        settle_source_ = 0;
    }

    enum class StateCheck { WindowStillNormal, Skipped };

    // The newest rectangle seen at or before `until` becomes the normal placement (if the window
    // is still normal, when asked to check); younger ones stay pending. Delivers what changed.
    void commit_seen_until(gint64 until, StateCheck check = StateCheck::WindowStillNormal) {
        std::optional<Rectangle> settled;
        while (!seen_.empty() && seen_.front().at <= until) {
            settled = seen_.front().rectangle;
            seen_.pop_front();
        }
        if (!settled) return;
        if (check == StateCheck::WindowStillNormal &&
            ((current_state() & NOT_NORMAL_STATES) != 0 || own_maximize_in_flight())) {
            return;
        }
        const bool resized = settled->width != normal_.width || settled->height != normal_.height;
        const bool moved = settled->x != normal_.x || settled->y != normal_.y;
        normal_ = *settled;
        if (resized) dispatch_->deliver([](LoopHandler& handler) { handler.on_window_resized(); });
        if (moved) dispatch_->deliver([](LoopHandler& handler) { handler.on_window_moved(); });
    }

    // Everything seen so far counts (a close or a hide: no state change can follow any more).
    void commit_settling() {
        cancel_settling();
        commit_seen_until(G_MAXINT64);
    }

    static gboolean on_settled(gpointer data) {
        auto* self = static_cast<GtkMainWindow*>(data);
        self->settle_source_ = 0;
        const gint64 now = g_get_monotonic_time();
        if (self->own_maximize_in_flight()) {  // settles once the maximise is no longer under way
            const gint64 due_us = self->own_maximize_since_ + OWN_MAXIMIZE_IN_FLIGHT_US - now;
            self->schedule_settling(static_cast<guint>(std::max<gint64>(1, due_us / 1000 + 1)));
            return G_SOURCE_REMOVE;
        }
        self->commit_seen_until(now - gint64{NORMAL_PLACEMENT_SETTLE_MS} * 1000);
        if (!self->seen_.empty()) {
            const gint64 due_us = self->seen_.front().at + gint64{NORMAL_PLACEMENT_SETTLE_MS} * 1000 - now;
            self->schedule_settling(static_cast<guint>(std::max<gint64>(1, due_us / 1000 + 1)));
        }
        return G_SOURCE_REMOVE;
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkMainWindow*>(data);
        self->commit_settling();  // a move just before the close counts
        self->dispatch_->deliver([](LoopHandler& handler) { handler.on_close_requested(); });
        return TRUE;  // the handler decides between hiding and quitting; GTK never destroys it
    }

    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<GtkMainWindow*>(data)->note_map();
        return FALSE;
    }

    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
        gtk_window_set_urgency_hint(static_cast<GtkMainWindow*>(data)->gtk_window(), FALSE);
        return FALSE;
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
        static_cast<GtkMainWindow*>(data)->note_configure();
        return FALSE;
    }

    // Maximising, restoring and minimising change what a capture records; focus changes do not.
    // Entering a state other than the normal one discards the rectangles seen within the settle
    // time before it: they were the window manager's doing on the way there.
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<GtkMainWindow*>(data);
        if ((event->changed_mask & NOT_NORMAL_STATES) == 0) return FALSE;
        if ((event->new_window_state & NOT_NORMAL_STATES) != 0) {
            self->cancel_settling();
            // What stood long enough before the change, and before a maximise of the client's own
            // that is under way, was normal; the rest was the change's own.
            gint64 until = g_get_monotonic_time() - gint64{NORMAL_PLACEMENT_SETTLE_MS} * 1000;
            if (self->own_maximize_in_flight()) until = std::min(until, self->own_maximize_since_ - 1);
            self->commit_seen_until(until, StateCheck::Skipped);
            self->seen_.clear();
        }
        if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) self->own_maximize_since_ = 0;
        self->dispatch_->deliver([](LoopHandler& handler) { handler.on_window_resized(); });
        return FALSE;
    }

    std::shared_ptr<LoopDispatch> dispatch_;
    GtkWidget* widget_;
    std::optional<HiddenState> hidden_;
    struct Seen {
        Rectangle rectangle;
        gint64 at;  // monotonic microseconds
    };

    Rectangle normal_;       // the normal placement
    std::deque<Seen> seen_;  // seen in the normal state since, oldest first, not settled yet
    guint settle_source_ = 0;
    gint64 own_maximize_since_ = 0;  // monotonic microseconds; 0 when none is under way
};

class GtkEventLoop final : public EventLoop {
public:
    GtkEventLoop()
        : dispatch_(std::make_shared<LoopDispatch>()),
          proxy_(make_glib_queue(dispatch_)),
          quit_signal_sources_(post_quit_on_signals(proxy_)) {}

    ~GtkEventLoop() override {
        for (const guint source : quit_signal_sources_) g_source_remove(source);
        if (loop_ != nullptr) g_main_loop_unref(loop_);
    }

    ProxyRef proxy() override { return proxy_; }

    std::vector<Monitor> monitors() override {
        std::vector<Monitor> out;
        if (!gtk_ready()) return out;
        GdkDisplay* display = gdk_display_get_default();
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle area{};
            GdkRectangle work{};
            gdk_monitor_get_geometry(monitor, &area);
            gdk_monitor_get_workarea(monitor, &work);
            const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
            out.push_back({.x = area.x * scale,
                           .y = area.y * scale,
                           .width = static_cast<uint32_t>(std::max(0, area.width) * scale),
                           .height = static_cast<uint32_t>(std::max(0, area.height) * scale),
                           .work_width = static_cast<uint32_t>(std::max(0, work.width) * scale),
                           .work_height = static_cast<uint32_t>(std::max(0, work.height) * scale),
                           .scale = static_cast<double>(scale)});
        }
        return out;
    }

    Result<std::unique_ptr<MainWindow>> create_window(const WindowAttributes& attributes) override {
        if (!gtk_ready()) return failure(no_display_text());
        made_window_ = true;
        return std::make_unique<GtkMainWindow>(dispatch_, attributes);
    }

    void exit(int exit_code) override {
        exit_code_ = exit_code;
        dispatch_->attach(nullptr);
        if (loop_ != nullptr) g_main_loop_quit(loop_);
    }

    int run(LoopHandler& handler) override {
        loop_ = g_main_loop_new(nullptr, FALSE);
        handler_ = &handler;
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkEventLoop::on_started, this, nullptr);
        g_main_loop_run(loop_);
        proxy_->close();
        handler.on_loop_ended();
        return exit_code_;
    }

private:
    static gboolean on_started(gpointer data) {
        auto* self = static_cast<GtkEventLoop*>(data);
        self->dispatch_->attach(self->handler_);
        self->dispatch_->deliver([](LoopHandler& handler) { handler.on_loop_started(); });
        // The window's placement changes before the handler was there to hear them were dropped.
        if (self->made_window_) self->dispatch_->deliver([](LoopHandler& handler) { handler.on_window_resized(); });
        self->proxy_->drain();  // what was posted during start-up
        return G_SOURCE_REMOVE;
    }

    std::shared_ptr<LoopDispatch> dispatch_;
    std::shared_ptr<EventQueue> proxy_;
    QuitSignalSources quit_signal_sources_;
    GMainLoop* loop_ = nullptr;
    LoopHandler* handler_ = nullptr;
    int exit_code_ = 0;
    bool made_window_ = false;
};

}  // namespace

GtkWindow* gtk_window_of(MainWindow& window) {
    auto* gtk_main_window = dynamic_cast<GtkMainWindow*>(&window);
    return gtk_main_window != nullptr ? gtk_main_window->gtk_window() : nullptr;
}

Result<std::unique_ptr<EventLoop>> create_event_loop() {
    if (!on_main_thread()) return failure("the event loop must be created on the main thread");
    return std::make_unique<GtkEventLoop>();
}

}  // namespace tavi::platform
