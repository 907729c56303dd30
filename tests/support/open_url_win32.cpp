// Opens a tavi:// link the way the Windows shell does for a registered URL protocol: reads the
// command value of HKEY_CURRENT_USER\Software\Classes\<scheme>\shell\open\command, puts the
// link in place of %1 and starts that command line with CreateProcessW, waiting for its end.
// Wine's own ShellExecute does not look at the per-user classes, so the tests use this.
// Exit code: the started program's, or 100 and a message when nothing could be started.

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fwprintf(stderr, L"usage: open_url <scheme> <link>\n");
        return 100;
    }
    const std::wstring key = std::wstring(L"Software\\Classes\\") + argv[1] + L"\\shell\\open\\command";
    wchar_t value[4096];
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        std::fwprintf(stderr, L"no command registered under %ls\n", key.c_str());
        return 100;
    }
    std::wstring command = value;
    const size_t placeholder = command.find(L"%1");
    if (placeholder == std::wstring::npos) {
        std::fwprintf(stderr, L"the command has no %%1: %ls\n", command.c_str());
        return 100;
    }
    command.replace(placeholder, 2, argv[2]);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fwprintf(stderr, L"CreateProcessW failed (%lu): %ls\n", GetLastError(), command.c_str());
        return 100;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 100;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exit_code);
}
