// The WebView2 view alone in a plain Win32 window, for the Wine tests with the stand-in loader.
//
//   webview2_host_harness [--profile=DIR] [--language=TAG] [--feature=gpu-rasterization|autoplay-without-gesture]... [--script=S]...
//                         [--url=U | --html=H] [--clipboard=engine] [--com=none|mta] [--commits] [--failures]
//   webview2_host_harness --probe-loader
//   webview2_host_harness --probe-slots=FROM-TO
//
// --com=mta puts the thread into the multi-threaded apartment before the view is built (the view
// must then fail); --com=none leaves COM alone (the default: the kit initialises it itself).
// Prints one line on stdout per thing that happened, JSON: {"ready":true} once built, or
// {"failed":"webview build failed: <error>"} and the exit code 0; then {"message":…,
// "document_url":…,"frame":"top"|"nested","source":"html"|"navigation"} per posted message,
// {"new_window":URL} per new-window request, {"log":LINE} per line the view logs,
// {"committed":URL,"started_by":"client"|"page"} per committed top-level navigation (with
// --commits only), {"load_failed":URL,"error":TEXT} per failed navigation (with --failures only), and
// {"done":COMMAND} after each command. Commands, one per line on stdin (run on the UI thread):
//   load_url U | load_html H | eval S | resize W H | move X Y | minimize | restore | focus | quit
//   eval_off_thread S   eval S from another thread, against the view's contract, so that a test
//                       sees the loader refuse it
// --probe-loader calls the loader itself from a thread without COM and from one in the
// multi-threaded apartment, printing {"probe":"no_com"|"mta","result":"0x…"} for each.
// --probe-slots builds an environment and a view through the loader and calls the view's vtable
// slots FROM to TO with no arguments, as a client that believes the table longer than it is
// would, printing {"slot":N,"result":"0x…"} for each.

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/windows/web_view_webview2.h"
#include "platform/windows/webview2_com.h"
#include "platform/windows/wide_text.h"

namespace {

using tavi::platform::to_utf8;

constexpr UINT WM_HARNESS_COMMAND = WM_APP + 1;
constexpr int CLIENT_WIDTH = 800;
constexpr int CLIENT_HEIGHT = 600;

std::string json(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Reads stdin lines and hands each to the window, which runs it on the UI thread.
DWORD WINAPI read_commands(void* window) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            auto* line = new std::string(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            PostMessageW(static_cast<HWND>(window), WM_HARNESS_COMMAND, 0, reinterpret_cast<LPARAM>(line));
        }
    }
    return 0;
}

tavi::WebView* g_view = nullptr;

std::string hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// Runs `body` on a new thread and waits for it.
template <class Body>
void on_other_thread(Body body) {
    auto* copy = new Body(std::move(body));
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* data) -> DWORD {
            auto* work = static_cast<Body*>(data);
            (*work)();
            delete work;
            return 0;
        },
        copy, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

int probe_loader() {
    using namespace tavi::platform::webview2;
    for (const char* apartment : {"no_com", "mta"}) {
        on_other_thread([apartment] {
            if (std::string(apartment) == "mta") CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            auto handler = make_handler<TAVI_WEBVIEW2_HANDLER(CreateCoreWebView2EnvironmentCompletedHandler)>(
                [](HRESULT, ICoreWebView2Environment*) { return S_OK; });
            const HRESULT result = CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler.get());
            print(std::string("{\"probe\":") + json(apartment) + ",\"result\":" + json(hex(result)) + "}");
        });
    }
    return 0;
}

void run_command(HWND window, const std::string& line) {
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "load_url") {
        g_view->load_url(rest);
    } else if (verb == "load_html") {
        g_view->load_html(rest);
    } else if (verb == "eval") {
        g_view->eval_script(rest);
    } else if (verb == "eval_off_thread") {
        on_other_thread([&rest] { g_view->eval_script(rest); });
    } else if (verb == "resize") {
        int width = 0, height = 0;
        std::sscanf(rest.c_str(), "%d %d", &width, &height);
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    } else if (verb == "move") {
        int x = 0, y = 0;
        std::sscanf(rest.c_str(), "%d %d", &x, &y);
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    } else if (verb == "focus") {
        SetFocus(nullptr);
        SetFocus(window);
    } else if (verb == "minimize") {
        ShowWindow(window, SW_MINIMIZE);
    } else if (verb == "restore") {
        ShowWindow(window, SW_RESTORE);
    } else if (verb == "quit") {
        PostQuitMessage(0);
    }
    print("{\"done\":" + json(verb) + "}");
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_HARNESS_COMMAND) {
        auto* line = reinterpret_cast<std::string*>(lparam);
        run_command(window, *line);
        delete line;
        return 0;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_window() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"WebView2HostHarness";
    RegisterClassW(&window_class);
    RECT frame{0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"WebView2 host harness", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                  nullptr, nullptr, window_class.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// Pumps messages until `done` is set: the loader completes creations through the message loop.
void pump_until(const bool& done) {
    MSG message;
    while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int probe_slots(int from, int to) {
    using namespace tavi::platform::webview2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND window = make_window();
    ComRef<ICoreWebView2Environment> environment;
    bool created = false;
    auto environment_done = make_handler<TAVI_WEBVIEW2_HANDLER(CreateCoreWebView2EnvironmentCompletedHandler)>(
        [&](HRESULT result, ICoreWebView2Environment* made) {
            if (SUCCEEDED(result)) environment = ComRef<ICoreWebView2Environment>::borrowed(made);
            created = true;
            return S_OK;
        });
    if (FAILED(CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, environment_done.get()))) return 1;
    pump_until(created);
    if (!environment) return 1;
    ComRef<ICoreWebView2Controller> controller;
    created = false;
    auto controller_done = make_handler<TAVI_WEBVIEW2_HANDLER(CreateCoreWebView2ControllerCompletedHandler)>(
        [&](HRESULT result, ICoreWebView2Controller* made) {
            if (SUCCEEDED(result)) controller = ComRef<ICoreWebView2Controller>::borrowed(made);
            created = true;
            return S_OK;
        });
    if (FAILED(environment->CreateCoreWebView2Controller(window, controller_done.get()))) return 1;
    pump_until(created);
    ComRef<ICoreWebView2> view;
    if (!controller || FAILED(controller->get_CoreWebView2(view.out()))) return 1;
    // Slot by number, past what the interface declares: the vtable as raw pointers.
    using NoArguments = HRESULT(STDMETHODCALLTYPE*)(ICoreWebView2*);
    const auto* table = *reinterpret_cast<void* const* const*>(view.get());
    for (int slot = from; slot <= to; ++slot) {
        const auto method = reinterpret_cast<NoArguments>(table[slot]);
        print("{\"slot\":" + std::to_string(slot) + ",\"result\":" + json(hex(method(view.get()))) + "}");
    }
    controller->Close();
    DestroyWindow(window);
    return 0;
}

bool option(const std::wstring& argument, const wchar_t* name, std::string& value) {
    const std::wstring prefix = std::wstring(L"--") + name + L"=";
    if (!argument.starts_with(prefix)) return false;
    value = to_utf8(argument.substr(prefix.size()));
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    tavi::WebViewConfig config;
    config.initial_content = tavi::InitialUrl{"https://chat.example/"};
    config.background = tavi::RgbaColour{0x10, 0x12, 0x16, 0xFF};
    std::string com = "none";
    bool commits = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        std::string value;
        if (option(argument, L"profile", value)) {
            config.profile_folder = value;
        } else if (option(argument, L"language", value)) {
            config.language = value;
        } else if (option(argument, L"feature", value)) {
            if (value == "gpu-rasterization") config.features.gpu_rasterization = true;
            if (value == "autoplay-without-gesture") config.features.autoplay = tavi::MediaAutoplay::WithoutUserGesture;
        } else if (option(argument, L"script", value)) {
            config.document_start_scripts.push_back(value);
        } else if (option(argument, L"url", value)) {
            config.initial_content = tavi::InitialUrl{value};
        } else if (option(argument, L"html", value)) {
            config.initial_content = tavi::InitialHtml{value};
        } else if (option(argument, L"clipboard", value)) {
            config.clipboard_read = tavi::ClipboardRead::LeftToEngine;
        } else if (option(argument, L"com", value)) {
            com = value;
        } else if (argument == L"--commits") {
            commits = true;
        } else if (argument == L"--failures") {
            config.on_navigation_failed = [](const tavi::FailedNavigation& failure) {
                print("{\"load_failed\":" + json(failure.url) + ",\"error\":" + json(failure.error) + "}");
            };
        } else if (argument == L"--probe-loader") {
            return probe_loader();
        } else if (option(argument, L"probe-slots", value)) {
            const size_t dash = value.find('-');
            return probe_slots(std::stoi(value.substr(0, dash)), std::stoi(value.substr(dash + 1)));
        } else {
            std::fprintf(stderr, "unknown argument\n");
            return 2;
        }
    }
    if (com == "mta") CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    config.on_message = [](const tavi::PostedMessage& message) {
        print("{\"message\":" + json(message.body) + ",\"document_url\":" + json(message.document_url) +
              ",\"frame\":" + (message.frame == tavi::FrameKind::TopLevel ? "\"top\"" : "\"nested\"") + ",\"source\":" +
              (message.source == tavi::DocumentSource::HtmlString ? "\"html\"" : "\"navigation\"") + "}");
    };
    config.on_new_window = [](const std::string& url) { print("{\"new_window\":" + json(url) + "}"); };
    config.log = [](const std::string& line) { print("{\"log\":" + json(line) + "}"); };
    if (commits)
        config.on_navigation_committed = [](const tavi::CommittedNavigation& navigation) {
            print("{\"committed\":" + json(navigation.url) + ",\"started_by\":" +
                  (navigation.started_by == tavi::NavigationStarter::Client ? "\"client\"" : "\"page\"") + "}");
        };

    HWND window = make_window();
    auto view = tavi::platform::create_webview2_view(window, std::move(config));
    if (!view) {
        print("{\"failed\":" + json("webview build failed: " + view.error()) + "}");
        return 0;
    }
    g_view = view->get();
    print("{\"ready\":true}");
    CloseHandle(CreateThread(nullptr, 0, read_commands, window, 0, nullptr));

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    g_view = nullptr;
    view->reset();
    DestroyWindow(window);
    return 0;
}
