#pragma once
// Fakes of the three desktop kits: an event loop that runs on the test's thread, a web view
// that records what it was asked to do, a web-view kit that records its configuration, and a
// tray kit that records its icon. Each can be told to fail.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_main_window.h"
#include "kits/event_queue.h"
#include "kits/tray_kit.h"
#include "kits/web_view_kit.h"
#include "kits/window_kit.h"

namespace tavi {

// Runs on the calling thread: loop started, then `script` (the test's window events), then every
// queued AppEvent in order until the queue is empty or an exit was asked for; then the end event.
class FakeEventLoop : public EventLoop {
public:
    std::shared_ptr<LoopDispatch> dispatch = std::make_shared<LoopDispatch>();
    // The test's thread drains the queue itself, so there is nothing to wake.
    std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>(dispatch, [] {});
    std::vector<Monitor> monitor_list{{0, 0, 1920, 1080}};
    std::optional<std::string> window_error;  // set: create_window fails with this text
    FakeMainWindow* window = nullptr;         // the last window made, owned by its caller
    std::optional<WindowAttributes> window_attributes;  // what it was made with
    std::function<void(LoopHandler&)> script;
    std::optional<int> exit_code;
    bool ran = false;

    ProxyRef proxy() override { return queue; }
    std::vector<Monitor> monitors() override { return monitor_list; }
    Result<std::unique_ptr<MainWindow>> create_window(const WindowAttributes& attributes) override {
        window_attributes = attributes;
        if (window_error) return failure(*window_error);
        auto made = std::make_unique<FakeMainWindow>();
        made->maximized = attributes.maximized;
        made->visible = attributes.visible;
        window = made.get();
        return made;
    }
    void exit(int code) override {
        if (!exit_code) exit_code = code;
        dispatch->attach(nullptr);
    }
    int run(LoopHandler& handler) override {
        ran = true;
        dispatch->attach(&handler);
        dispatch->deliver([](LoopHandler& h) { h.on_loop_started(); });
        if (script) dispatch->deliver(script);
        queue->drain();
        if (exit_code) handler.on_loop_ended();
        queue->close();
        return exit_code.value_or(0);
    }
};

class FakeWebView : public WebView {
public:
    // "load_url <url>", "load_html", "eval <script>", in order.
    std::vector<std::string> calls;
    std::string last_html;

    void load_url(const std::string& url) override { calls.push_back("load_url " + url); }
    void load_html(const std::string& html) override {
        calls.push_back("load_html");
        last_html = html;
    }
    void eval_script(const std::string& script) override { calls.push_back("eval " + script); }
};

class FakeWebViewKit : public WebViewKit {
public:
    std::optional<std::string> error;    // set: building fails with this text
    std::optional<WebViewConfig> config;  // what the view was built from
    FakeWebView* view = nullptr;

    Result<std::unique_ptr<WebView>> create_web_view(MainWindow&, WebViewConfig given) override {
        config = std::move(given);
        if (error) return failure(*error);
        auto made = std::make_unique<FakeWebView>();
        view = made.get();
        return made;
    }
};

// What the tray icon shows now; shared between the kit (for the test) and the icon.
struct FakeTrayPicture {
    TrayPicture picture;
    std::string tooltip;
    int changes = 0;  // set_picture calls
    std::optional<TrayPicture> attention;  // the attention picture while the icon asks for it
};

class FakeTrayIcon : public TrayIcon {
public:
    FakeTrayIcon(std::shared_ptr<int> alive, std::shared_ptr<FakeTrayPicture> picture, std::shared_ptr<bool> shown)
        : alive_(std::move(alive)), picture_(std::move(picture)), shown_(std::move(shown)) {
        ++*alive_;
    }
    ~FakeTrayIcon() override { --*alive_; }
    void set_picture(const TrayPicture& given, const std::string& tooltip) override {
        picture_->picture = given;
        picture_->tooltip = tooltip;
        ++picture_->changes;
    }
    void show_attention(const TrayPicture& given) override { picture_->attention = given; }
    void clear_attention() override { picture_->attention.reset(); }
    bool is_shown() const override { return *shown_; }

private:
    std::shared_ptr<int> alive_;
    std::shared_ptr<FakeTrayPicture> picture_;
    std::shared_ptr<bool> shown_;
};

class FakeTrayKit : public TrayKit {
public:
    std::optional<std::string> error;  // set: the icon cannot be made
    std::optional<TrayIconSpec> spec;  // the last icon asked for
    TrayMenuHandler on_menu;
    TrayIconHandler on_icon;
    std::shared_ptr<int> icons_alive = std::make_shared<int>(0);
    std::shared_ptr<FakeTrayPicture> picture = std::make_shared<FakeTrayPicture>();
    std::shared_ptr<bool> icons_shown = std::make_shared<bool>(true);  // whether a tray host shows them

    void set_handlers(TrayMenuHandler menu, TrayIconHandler icon) override {
        on_menu = std::move(menu);
        on_icon = std::move(icon);
    }
    Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TrayIconSpec& given) override {
        spec = given;
        if (error) return failure(*error);
        picture->picture = given.picture;
        picture->tooltip = given.tooltip;
        return std::make_unique<FakeTrayIcon>(icons_alive, picture, icons_shown);
    }
};

}  // namespace tavi
