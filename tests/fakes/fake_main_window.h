#pragma once
// A MainWindow whose state tests set directly and whose actions are recorded in order.
// Main thread only, like the real one.

#include <string>
#include <vector>

#include "kits/window_kit.h"

namespace tavi {

class FakeMainWindow : public MainWindow {
public:
    // State the window reports; set freely by the test.
    bool minimized = false;
    bool maximized = false;
    bool visible = true;
    WindowSize size{1280, 800};
    WindowPoint position{100, 100};
    bool in_front = false;
    WindowBadge badge;  // the last badge set

    // Every action, in order: "show", "hide", "restore", "focus", "maximize", "attention",
    // "badge <count>".
    std::vector<std::string> calls;

    bool is_minimized() const override { return minimized; }
    bool is_maximized() const override { return maximized; }
    WindowSize client_size() const override { return size; }
    WindowPoint outer_position() const override { return position; }

    // Actions change the reported state the way a real window would.
    void maximize() override {
        calls.push_back("maximize");
        maximized = true;
    }
    void show() override {
        calls.push_back("show");
        visible = true;
    }
    void hide() override {
        calls.push_back("hide");
        visible = false;
    }
    void restore() override {
        calls.push_back("restore");
        minimized = false;
    }
    void focus() override { calls.push_back("focus"); }
    bool is_visible() const override { return visible; }
    bool is_in_front() const override { return in_front; }
    void request_attention() override { calls.push_back("attention"); }
    void set_badge(const WindowBadge& given) override {
        calls.push_back("badge " + std::to_string(given.count));
        badge = given;
    }
    void set_progress(ProgressSource source, const TaskProgress& part) override {
        calls.push_back("progress " + std::to_string(static_cast<int>(source)) + " " +
                        std::to_string(static_cast<int>(part.state)) + " " + std::to_string(part.completed) + "/" +
                        std::to_string(part.total));
    }
};

}  // namespace tavi
