// Child processes through CreateProcessW, from an argument vector quoted so that the child's
// CommandLineToArgvW (or its C runtime) gives back exactly those arguments.
//
// Only the handles a child needs reach it: every CreateProcessW here that inherits anything names
// the handles in PROC_THREAD_ATTRIBUTE_HANDLE_LIST, so two children started at the same moment
// from different threads never receive each other's pipe ends. Program lookup never searches the
// current directory, unlike the system's own search.
//
// A child that is waited for (run_and_capture: curl.exe, reg.exe) is put in a job object that
// kills its processes when this process ends, so a killed update leaves no transfer running that
// could write its file after the next start has cleaned up. Children that must outlive the client
// (the relaunched client, the browser opener) are not.

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/windows/handle.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {

const char path_list_separator = ';';

namespace {

constexpr DWORD READ_CHUNK = 65536;

// The standard quoting: an argument without white space or quotes goes as it is; otherwise it is
// put in double quotes, a quote inside becomes \", and a run of backslashes is doubled where it
// precedes a quote (an inner one or the closing one) and left alone elsewhere.
void append_quoted(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The program name is parsed by other rules (up to the next quote, no escapes); a Windows path
// cannot contain a quote, so plain quotes around it are exact.
std::wstring command_line(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + to_wide(program) + L"\"";
    for (const auto& argument : arguments) {
        line += L' ';
        append_quoted(line, to_wide(argument));
    }
    return line;
}

bool is_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "C:\..." or "C:/..." or a UNC path; "\dir" (the current drive) and "C:dir" (the current folder
// of drive C) are relative.
bool is_absolute(std::string_view folder) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (folder.size() >= 3 && folder[1] == ':' && separator(folder[2])) return true;
    return folder.size() >= 2 && separator(folder[0]) && separator(folder[1]);
}

bool has_folder_part(std::string_view program) { return program.find_first_of("\\/:") != std::string_view::npos; }

// As CreateProcessW does, a name without an extension means the ".exe" file.
std::string with_exe_extension(std::string_view name) {
    std::string file(name);
    if (file.find('.') == std::string::npos) file += ".exe";
    return file;
}

std::optional<std::string> system_folder(UINT(WINAPI* query)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH];
    const UINT length = query(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return to_utf8(std::wstring_view(buffer, length));
}

// The executable's folder, the system folder, the Windows folder, then PATH.
Result<std::string> find_program(std::string_view file) {
    std::vector<std::string> folders;
    if (const auto exe = executable_path()) {
        if (auto folder = parent_folder(*exe)) folders.push_back(std::move(*folder));
    }
    if (auto folder = system_folder(GetSystemDirectoryW)) folders.push_back(std::move(*folder));
    if (auto folder = system_folder(GetWindowsDirectoryW)) folders.push_back(std::move(*folder));
    for (const auto& folder : folders) {
        std::string candidate = join_path(folder, file);
        if (is_file(candidate)) return candidate;
    }
    if (const auto path_list = get_env("PATH")) {
        if (auto found = find_on_path(file, *path_list)) return *found;
    }
    return failure(std::string(PROGRAM_NOT_FOUND));
}

Result<std::string> resolve_program(const std::string& program) {
    if (has_folder_part(program)) return program;
    return find_program(with_exe_extension(program));
}

std::unexpected<std::string> creation_error(DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return failure(std::string(PROGRAM_NOT_FOUND));
    return failure(system_error_text(static_cast<int>(code)));
}

// The attribute list that limits inheritance to the given (inheritable) handles.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    ~InheritedHandles() {
        if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    Status prepare() {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return last_error();
        list_ = list;
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            return last_error();
        }
        return {};
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::unique_ptr<char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct StandardHandles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

struct Child {
    Handle process;
    Handle thread;
};

// Whether the child may outlive this process.
enum class ChildLife { Tied, Independent };

// One job for the whole run, which kills the processes in it when its last handle closes: when
// this process ends, however it ends. The handle is never inherited and never closed before
// that. Null when the system refuses one; the children then simply are not tied.
HANDLE kill_on_close_job() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}

// Creates the process with `standard` as its standard handles (each inheritable, or null for
// none); with none of them, the child inherits nothing.
Result<Child> create_process(const std::string& path, const std::vector<std::string>& arguments,
                             const std::optional<std::string>& folder, ConsoleWindow console,
                             const StandardHandles& standard, ChildLife life) {
    std::vector<HANDLE> inherited;
    for (const HANDLE handle : {standard.input, standard.output, standard.error}) {
        if (handle != nullptr) inherited.push_back(handle);
    }
    InheritedHandles attribute(inherited);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = console == ConsoleWindow::Hidden ? CREATE_NO_WINDOW : 0;
    // A tied child starts suspended and runs only once it is in the job, so it cannot start a
    // process of its own outside it first.
    const HANDLE job = life == ChildLife::Tied ? kill_on_close_job() : nullptr;
    if (job != nullptr) flags |= CREATE_SUSPENDED;
    if (!inherited.empty()) {
        if (auto prepared = attribute.prepare(); !prepared) return failure(prepared.error());
        startup.lpAttributeList = attribute.get();
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = standard.input;
        startup.StartupInfo.hStdOutput = standard.output;
        startup.StartupInfo.hStdError = standard.error;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    const std::wstring application = to_wide(path);
    std::wstring line = command_line(path, arguments);
    const std::wstring directory = folder ? to_wide(*folder) : std::wstring();
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags,
                        nullptr, folder ? directory.c_str() : nullptr, &startup.StartupInfo, &created)) {
        return creation_error(GetLastError());
    }
    Child child{Handle(created.hProcess), Handle(created.hThread)};
    if (job != nullptr) {
        // Refused only where this process's own job forbids nested jobs (before Windows 8);
        // the child then runs untied.
        (void)AssignProcessToJobObject(job, child.process.get());
        ResumeThread(child.thread.get());
    }
    return child;
}

struct Pipe {
    Handle read;
    Handle write;  // inheritable; the read end is not
};

Result<Pipe> make_pipe() {
    Pipe pipe;
    if (!CreatePipe(pipe.read.out(), pipe.write.out(), nullptr, 0)) return last_error();
    if (!SetHandleInformation(pipe.write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return last_error();
    return pipe;
}

// How often a file the child writes is measured against its limit.
constexpr DWORD FILE_WATCH_MS = 20;

bool file_passes(const OutputLimit& limit) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(to_wide(*limit.file).c_str(), GetFileExInfoStandard, &data)) return false;
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (limit.on_file_size) limit.on_file_size(size);
    return size > limit.max_bytes;
}

// Ends the child the first time it passes its limit.
class LimitStop {
public:
    explicit LimitStop(HANDLE process) : process_(process) {}
    void stop() {
        if (!reached_.exchange(true)) TerminateProcess(process_, 1);
    }
    bool reached() const { return reached_; }

private:
    HANDLE process_;
    std::atomic<bool> reached_{false};
};

// Reads until every write end is closed: up to `limit` when it counts this output (a stop
// given, no file named); past it the child is ended and the rest is read and dropped.
Status read_output(HANDLE pipe, const OutputLimit& limit, LimitStop* stop, std::string& text) {
    std::vector<char> buffer(READ_CHUNK);
    const bool counted = stop != nullptr && !limit.file;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(pipe, buffer.data(), READ_CHUNK, &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) return {};
            return last_error();
        }
        if (got == 0) return {};
        if (counted && stop->reached()) continue;
        text.append(buffer.data(), got);
        if (counted && text.size() > limit.max_bytes) {
            text.resize(limit.max_bytes);
            stop->stop();
        }
    }
}

// Measures the file every few milliseconds until the child ends or passes the limit.
void watch_file(HANDLE process, const OutputLimit& limit, LimitStop& stop) {
    while (WaitForSingleObject(process, FILE_WATCH_MS) == WAIT_TIMEOUT) {
        if (file_passes(limit)) {
            stop.stop();
            return;
        }
    }
}

}  // namespace

uint32_t process_id() { return GetCurrentProcessId(); }

bool process_exists(uint32_t pid) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exit_code = 0;
    return GetExitCodeProcess(process.get(), &exit_code) && exit_code == STILL_ACTIVE;
}

namespace {

uint64_t filetime_ticks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::optional<uint64_t> process_start_time(uint32_t pid) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process.get(), &exit_code) || exit_code != STILL_ACTIVE) return std::nullopt;
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    return filetime_ticks(created);
}

std::optional<std::chrono::milliseconds> process_age(uint32_t pid) {
    const auto started = process_start_time(pid);
    if (!started) return std::nullopt;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = filetime_ticks(now);
    return std::chrono::milliseconds(ticks > *started ? (ticks - *started) / 10'000 : 0);  // 100 ns ticks
}

std::optional<std::string> find_on_path(std::string_view name, std::string_view path_list) {
    size_t start = 0;
    while (start <= path_list.size()) {
        size_t end = path_list.find(path_list_separator, start);
        if (end == std::string_view::npos) end = path_list.size();
        std::string folder;
        for (const char c : path_list.substr(start, end - start)) {
            if (c != '"') folder += c;  // "C:\Program Files\x" is one folder
        }
        start = end + 1;
        if (!is_absolute(folder)) continue;
        std::string candidate = join_path(folder, name);
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

Result<ProcessOutput> run_and_capture(const std::string& program, const std::vector<std::string>& arguments,
                                      ConsoleWindow console, const OutputLimit& limit) {
    const auto path = resolve_program(program);
    if (!path) return failure(path.error());

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input) return last_error();
    auto out_pipe = make_pipe();
    if (!out_pipe) return failure(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe) return failure(err_pipe.error());

    // Standard error is drained on a thread of its own while this one drains standard output, so
    // a child that fills either pipe is always being read. The thread starts first: should the
    // process then fail to start, closing the write ends below ends both reads at once.
    ProcessOutput output;
    Status err_read;
    std::thread err_reader;
    try {
        err_reader =
            std::thread([&] { err_read = read_output(err_pipe->read.get(), OutputLimit{}, nullptr, output.err); });
    } catch (const std::system_error& error) {
        return failure(std::string("failed to spawn thread: ") + error.what());
    }

    // A child waited for dies with this process (curl.exe of an update that is killed).
    auto child = create_process(*path, arguments, std::nullopt, console,
                                {input.get(), out_pipe->write.get(), err_pipe->write.get()}, ChildLife::Tied);
    input.reset();
    out_pipe->write.reset();
    err_pipe->write.reset();
    std::unique_ptr<LimitStop> stop;
    std::thread file_watcher;
    if (child) {
        stop = std::make_unique<LimitStop>(child->process.get());
        if (limit.file) {
            try {
                file_watcher = std::thread([&] { watch_file(child->process.get(), limit, *stop); });
            } catch (const std::system_error&) {
                stop->stop();  // unwatched, the download could grow without bound
            }
        }
    }
    const Status out_read = read_output(out_pipe->read.get(), limit, stop.get(), output.out);
    err_reader.join();
    if (file_watcher.joinable()) file_watcher.join();
    // After a failed read, closing our ends lets a still-writing child end instead of blocking.
    out_pipe->read.reset();
    err_pipe->read.reset();
    if (!child) return failure(child.error());

    if (WaitForSingleObject(child->process.get(), INFINITE) == WAIT_FAILED) return last_error();
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(child->process.get(), &exit_code)) return last_error();
    if (!out_read) return failure(out_read.error());
    if (!err_read) return failure(err_read.error());
    output.exit_code = static_cast<int>(exit_code);
    output.limit_reached = stop && stop->reached();
    return output;
}

Status start_detached(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& folder, ConsoleWindow console) {
    const auto path = resolve_program(program);
    if (!path) return failure(path.error());

    // Inheritable copies of this process's standard handles, closed again once the child has its own.
    const auto inheritable_copy = [](DWORD which) {
        const HANDLE original = GetStdHandle(which);
        HANDLE copy = nullptr;
        if (original == nullptr || original == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, TRUE,
                             DUPLICATE_SAME_ACCESS)) {
            return Handle();
        }
        return Handle(copy);
    };
    const Handle input = inheritable_copy(STD_INPUT_HANDLE);
    const Handle output = inheritable_copy(STD_OUTPUT_HANDLE);
    const Handle error = inheritable_copy(STD_ERROR_HANDLE);

    auto child = create_process(*path, arguments, folder, console, {input.get(), output.get(), error.get()},
                                ChildLife::Independent);
    if (!child) return failure(child.error());
    return {};  // the process and thread handles close here; the child is not waited for
}

Result<std::string> find_transfer_tool() { return find_program("curl.exe"); }

}  // namespace tavi::platform
