// What the Windows end-to-end tests do as the shell or as another program, under Wine:
//   tray_shell forget     the notification area loses the client's icon (NIM_DELETE on the
//                         client's tray window), as when the shell ends
//   tray_shell broadcast  sends "TaskbarCreated" to every top-level window, as a restarted shell does
//   tray_shell window     shows a window of another program titled "Other program" and runs
//                         until it is ended
// Prints one line with the outcome.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace {

int forget() {
    const HWND tray_window = FindWindowW(L"TaviTrayWindow", nullptr);
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = tray_window;
    data.uID = 1;
    const BOOL removed = tray_window != nullptr && Shell_NotifyIconW(NIM_DELETE, &data);
    std::printf("forget window=%d removed=%d\n", tray_window != nullptr, removed);
    return removed ? 0 : 1;
}

int broadcast() {
    const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    std::printf("broadcast sent=%d\n", sent != 0);
    return sent != 0 ? 0 : 1;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wparam, lparam);
}

int window() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TaviTestOtherProgram";
    RegisterClassW(&window_class);
    const HWND shown =
        CreateWindowExW(0, window_class.lpszClassName, L"Other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 1300, 700,
                        400, 300, nullptr, nullptr, window_class.hInstance, nullptr);
    std::printf("window=%d\n", shown != nullptr);
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "forget") == 0) return forget();
    if (argc == 2 && std::strcmp(argv[1], "broadcast") == 0) return broadcast();
    if (argc == 2 && std::strcmp(argv[1], "window") == 0) return window();
    std::fprintf(stderr, "usage: tray_shell forget|broadcast|window\n");
    return 2;
}
