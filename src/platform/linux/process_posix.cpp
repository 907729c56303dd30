// Child processes from an argument vector, never a shell.
//
// Every child gets default signal dispositions and an empty signal mask (the client may block or
// ignore signals in its own threads), and only descriptors 0, 1 and 2: everything from 3 up is
// closed in the child, whatever flags other code opened it with.
//
// A child that is waited for (run_and_capture: curl, xdg-mime) dies with the thread that waits
// for it: it asks for SIGKILL at its parent's death (PR_SET_PDEATHSIG), so a killed update leaves
// no transfer running that could write its file after the next start has cleaned up. posix_spawn
// cannot ask for that, so these children are made with fork and execve, doing only
// async-signal-safe calls in between; the parent's death in the moment before the request is
// caught by comparing the parent's process id afterwards. Children that must outlive the client
// (the relaunched client, xdg-open) still go through posix_spawn.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/linux/unique_fd.h"
#include "platform/process.h"

extern char** environ;

namespace tavi::platform {

const char path_list_separator = ':';

namespace {

// What execvp searches when PATH is unset.
constexpr const char* DEFAULT_PATH = "/bin:/usr/bin";
constexpr size_t READ_CHUNK = 65536;

bool is_executable_file(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

Result<std::string> resolve_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const std::string path_list = get_env("PATH").value_or(DEFAULT_PATH);
    if (auto found = find_on_path(program, path_list)) return *found;
    return failure(std::string(PROGRAM_NOT_FOUND));
}

std::string spawn_error_text(int code) {
    return code == ENOENT ? std::string(PROGRAM_NOT_FOUND) : system_error_text(code);
}

// The argument vector of execve: the program, the arguments, a null pointer. Points into the strings.
std::vector<char*> argument_vector(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return failure(system_error_text(errno));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Makes `from` the descriptor `to` of the child, open across execve.
bool place_descriptor(int from, int to) {
    if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
    return ::dup2(from, to) == to;
}

// Closes every descriptor from 3 up except `keep`. close_range where the kernel has it, else
// one by one up to the limit read before the fork.
void close_from_3_except(int keep, int limit) {
    const bool below = keep == 3 || ::close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0;
    if (below && ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0) return;
    for (int fd = 3; fd < limit; ++fd) {
        if (fd != keep) ::close(fd);
    }
}

// The child's side of spawn_tied_child, between fork and execve: async-signal-safe calls only.
[[noreturn]] void become_tied_child(const char* path, char* const* argv, const int (&standard)[3], int report,
                                    pid_t parent, int descriptor_limit) {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action{};
        action.sa_handler = SIG_DFL;
        (void)::sigaction(sig, &action, nullptr);  // SIGKILL and SIGSTOP refuse; nothing to reset there
    }
    int error = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        error = errno;
    } else if (::getppid() != parent) {
        // The parent died before the request took effect: its signal will never come.
        ::_exit(127);
    }
    for (int fd = 0; fd < 3 && error == 0; ++fd) {
        if (!place_descriptor(standard[fd], fd)) error = errno;
    }
    if (error == 0) {
        close_from_3_except(report, descriptor_limit);
        sigset_t none;
        sigemptyset(&none);
        (void)::sigprocmask(SIG_SETMASK, &none, nullptr);  // cannot fail with a valid set
        ::execve(path, argv, environ);
        error = errno;
    }
    // The report pipe is close-on-exec: the parent reads nothing when execve succeeded.
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// Starts `path` with `standard` as descriptors 0, 1 and 2, tied to the calling thread's life.
// The error number when it could not be started.
Result<pid_t> spawn_tied_child(const std::string& path, const std::vector<char*>& argv, const int (&standard)[3]) {
    auto report = make_pipe();
    if (!report) return failure(report.error());
    rlimit limit{};
    const int descriptor_limit =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? static_cast<int>(limit.rlim_cur) : 65536;
    const pid_t parent = ::getpid();

    // No handler of this process may run in the child before the dispositions are reset.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) become_tied_child(path.c_str(), argv.data(), standard, report->write.get(), parent, descriptor_limit);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return failure(system_error_text(fork_error));

    report->write.reset();
    int exec_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report->read.get(), &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return failure(spawn_error_text(exec_error));
}

// Reads both pipes until both reach their end. poll() serves whichever has data, so a child that
// fills one pipe while we would be blocked on the other cannot deadlock.
// How often a file the child writes is measured against its limit.
constexpr int FILE_WATCH_MS = 20;

bool file_passes(const OutputLimit& limit) {
    struct stat info{};
    if (::stat(limit.file->c_str(), &info) != 0) return false;
    const auto size = static_cast<uint64_t>(info.st_size);
    if (limit.on_file_size) limit.on_file_size(size);
    return size > limit.max_bytes;
}

// Reads both streams to their ends. A child that passes `limit` is killed at once and what it
// still sends is read and dropped, so the reads end when the killed child's pipes close.
Status drain(pid_t pid, const OutputLimit& limit, int out_fd, int err_fd, ProcessOutput& output) {
    std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
    const std::array<std::string*, 2> texts{&output.out, &output.err};
    std::vector<char> buffer(READ_CHUNK);
    const auto stop = [&] {
        if (!output.limit_reached) ::kill(pid, SIGKILL);  // still a zombie at worst: the id is not reused yet
        output.limit_reached = true;
    };
    int open = 2;
    while (open > 0) {
        const int ready = ::poll(fds.data(), fds.size(), limit.file ? FILE_WATCH_MS : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        if (limit.file && file_passes(limit)) stop();
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                const bool counted = i == 0 && !limit.file;
                if (counted && output.limit_reached) continue;
                texts[i]->append(buffer.data(), static_cast<size_t>(got));
                if (counted && output.out.size() > limit.max_bytes) {
                    output.out.resize(limit.max_bytes);
                    stop();
                }
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;  // poll() skips negative descriptors
                --open;
            }
        }
    }
    return {};
}

Result<int> wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return failure(system_error_text(errno));
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace

uint32_t process_id() { return static_cast<uint32_t>(::getpid()); }

bool process_exists(uint32_t pid) {
    if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) return false;
    // Signal 0 only asks; EPERM means it exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

// Field 22 of /proc/<pid>/stat, counted after the command name in parentheses (which may hold
// spaces and parentheses of its own).
constexpr size_t START_TIME_AFTER_NAME = 19;

}  // namespace

std::optional<uint64_t> process_start_time(uint32_t pid) {
    if (pid == 0) return std::nullopt;
    const Result<std::string> stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    const size_t name_end = stat->rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    size_t field = 0;
    for (const std::string_view part : text::split(std::string_view(*stat).substr(name_end + 1), ' ')) {
        if (part.empty()) continue;
        if (field == 0 && part == "Z") return std::nullopt;  // ended, only not yet reaped
        if (field++ == START_TIME_AFTER_NAME) return text::parse_u64(text::trim(part));
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> process_age(uint32_t pid) {
    const auto started = process_start_time(pid);
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    timespec since_boot{};
    if (!started || ticks_per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0) return std::nullopt;
    const auto now = std::chrono::seconds(since_boot.tv_sec) + std::chrono::nanoseconds(since_boot.tv_nsec);
    const auto start = std::chrono::milliseconds(*started * 1000 / static_cast<uint64_t>(ticks_per_second));
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
}

std::optional<std::string> find_on_path(std::string_view name, std::string_view path_list) {
    for (const std::string_view folder : text::split(path_list, path_list_separator)) {
        // An empty entry means the current directory, and a relative one is relative to it.
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = join_path(folder, name);
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

Result<ProcessOutput> run_and_capture(const std::string& program, const std::vector<std::string>& arguments,
                                      ConsoleWindow, const OutputLimit& limit) {
    const auto path = resolve_program(program);
    if (!path) return failure(path.error());
    auto out_pipe = make_pipe();
    if (!out_pipe) return failure(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe) return failure(err_pipe.error());

    UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!input.valid()) return failure(system_error_text(errno));
    const std::vector<char*> argv = argument_vector(*path, arguments);
    const int standard[3] = {input.get(), out_pipe->write.get(), err_pipe->write.get()};
    const auto pid = spawn_tied_child(*path, argv, standard);
    // Only the child may hold the write ends now, so the reads below end when it does.
    input.reset();
    out_pipe->write.reset();
    err_pipe->write.reset();
    if (!pid) return failure(pid.error());

    ProcessOutput output;
    Status drained = drain(*pid, limit, out_pipe->read.get(), err_pipe->read.get(), output);
    // On a failed read, closing our ends lets a still-writing child end on EPIPE instead of blocking.
    out_pipe->read.reset();
    err_pipe->read.reset();
    const auto exit_code = wait_for_exit(*pid);
    if (!drained) return failure(drained.error());
    if (!exit_code) return failure(exit_code.error());
    output.exit_code = *exit_code;
    return output;
}

Status start_detached(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& folder, ConsoleWindow) {
    const auto path = resolve_program(program);
    if (!path) return failure(path.error());

    SpawnActions actions;
    if (folder) posix_spawn_file_actions_addchdir_np(actions.get(), folder->c_str());
    posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    const SpawnAttributes attributes;
    const std::vector<char*> argv = argument_vector(*path, arguments);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path->c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (spawned != 0) return failure(spawn_error_text(spawned));

    // The child is not waited for, but it must not stay a zombie once it ends: a thread that
    // blocks in waitpid (and wakes nobody meanwhile) reaps it. Should no thread start, the zombie
    // lasts only until this process ends; the child itself runs either way.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return {};
}

Result<std::string> find_transfer_tool() {
    constexpr std::string_view TRANSFER_TOOL = "curl";
    std::vector<std::string> folders;
    if (const auto exe = executable_path()) {
        if (auto folder = parent_folder(*exe)) folders.push_back(std::move(*folder));
    }
    folders.emplace_back("/usr/bin");
    folders.emplace_back("/bin");
    for (const auto& folder : folders) {
        std::string candidate = join_path(folder, TRANSFER_TOOL);
        if (is_executable_file(candidate)) return candidate;
    }
    if (const auto path_list = get_env("PATH")) {
        if (auto found = find_on_path(TRANSFER_TOOL, *path_list)) return *found;
    }
    return failure(std::string(PROGRAM_NOT_FOUND));
}

}  // namespace tavi::platform
