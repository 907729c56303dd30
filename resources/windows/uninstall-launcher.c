/* uninstall.exe: runs the installation's uninstaller (uninstall-core.exe, which NSIS writes) in
 * place and waits for it, so that its exit code is the outcome of the uninstall, then removes what
 * a running program cannot remove for itself.
 *
 * Started without "_?=<folder>", an NSIS uninstaller copies itself to %TEMP%, starts the copy and
 * exits with 0 at once, before anything is removed; started with it, it runs in place and cannot
 * remove its own file or the folder that holds it, and NSIS keeps its own file open, so it cannot
 * move it away either. This program holds no handle on its file: once the uninstaller succeeded
 * it deletes the uninstaller, moves its own running file out of the folder (Windows lets a running
 * executable be renamed, though not deleted) and removes the folder. Its arguments (/S and the
 * like) are passed on; the exit code is the uninstaller's (0 done, 1 cancelled, 2 failed with
 * nothing removed), or 2 when it could not be started.
 *
 * Built by tools/make-package with MinGW-w64: x86_64-w64-mingw32-gcc -municode -mwindows. */

#include <windows.h>

#include <wchar.h>

#define CORE_NAME L"uninstall-core.exe"
#define EXIT_NOT_STARTED 2
#define LONG_PATH 32768

static wchar_t self_path[LONG_PATH];
static wchar_t folder[LONG_PATH];
static wchar_t core_path[LONG_PATH];
static wchar_t temp_folder[MAX_PATH + 1];
static wchar_t command[LONG_PATH];

/* The arguments this program was given: its command line after the program's own name. */
static const wchar_t *arguments_given(void) {
    const wchar_t *line = GetCommandLineW();
    if (*line == L'"') {
        line = wcschr(line + 1, L'"');
        line = line ? line + 1 : L"";
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

/* "<core>" <arguments> _?=<folder>: NSIS reads "_?=" only as the last argument, unquoted. */
static BOOL build_command(void) {
    int written = _snwprintf(command, LONG_PATH, L"\"%ls\" %ls _?=%ls", core_path, arguments_given(), folder);
    return written > 0 && written < LONG_PATH;
}

static DWORD run_core(void) {
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    DWORD exit_code = EXIT_NOT_STARTED;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!build_command()) return EXIT_NOT_STARTED;
    if (!CreateProcessW(core_path, command, NULL, NULL, FALSE, 0, NULL, temp_folder, &startup, &process)) {
        return EXIT_NOT_STARTED;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &exit_code)) exit_code = EXIT_NOT_STARTED;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exit_code;
}

/* The uninstaller has removed everything else: its own file, this one and the folder are left. */
static void remove_the_rest(void) {
    wchar_t moved[MAX_PATH + 1];
    DeleteFileW(core_path);
    if (GetTempFileNameW(temp_folder, L"tvu", 0, moved) &&
        MoveFileExW(self_path, moved, MOVEFILE_REPLACE_EXISTING)) {
        /* Refused without administrator rights; the file in %TEMP% then stays until it is cleaned. */
        MoveFileExW(moved, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    } else {
        DeleteFileW(moved);
    }
    RemoveDirectoryW(folder);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
    DWORD length;
    wchar_t *last_separator;
    DWORD exit_code;
    (void)instance;
    (void)previous;
    (void)command_line;
    (void)show;
    length = GetModuleFileNameW(NULL, self_path, LONG_PATH);
    if (length == 0 || length >= LONG_PATH) return EXIT_NOT_STARTED;
    wcscpy(folder, self_path);
    last_separator = wcsrchr(folder, L'\\');
    if (last_separator == NULL) return EXIT_NOT_STARTED;
    *last_separator = L'\0';
    if (_snwprintf(core_path, LONG_PATH, L"%ls\\%ls", folder, CORE_NAME) <= 0) return EXIT_NOT_STARTED;
    length = GetTempPathW(MAX_PATH + 1, temp_folder);
    if (length == 0 || length > MAX_PATH) return EXIT_NOT_STARTED;
    /* No handle of this process may keep the folder: its current directory is %TEMP%. */
    SetCurrentDirectoryW(temp_folder);

    exit_code = run_core();
    if (exit_code == 0) remove_the_rest();
    return (int)exit_code;
}
