// A child process for the tests of the process functions. The first argument is a mode:
//
//   echo <code> <args...>    writes each of <args> to standard output as a netstring
//                            ("<byte count>:<bytes>,", so empty and non-ASCII ones show), writes
//                            "echo_args: <n> arguments" to standard error, exits with <code>
//   flood <bytes>            writes <bytes> bytes to standard output and as many to standard
//                            error, alternating in small pieces, exits 0
//   record <file> <args...>  writes the current directory and <args> as netstrings to <file>
//                            (through a temporary name, so the file appears complete), exits 0
//   stream <bytes> [file]    writes <bytes> bytes in 4 KiB pieces, a millisecond apart, to
//                            standard output or to <file>, as a transfer that goes on and on
//                            would; exits 0
//   sleep <milliseconds>     sleeps, exits 0
//   pid                      writes its own process id in decimal, exits 0
//   abort                    ends through std::abort()
//
// Output contains no line feeds, so text-mode streams on Windows change nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define TAVI_GETPID _getpid
#else
#include <unistd.h>
#define TAVI_GETPID getpid
#endif

namespace {

std::string netstring(const std::string& bytes) { return std::to_string(bytes.size()) + ":" + bytes + ","; }

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path path_of(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

void write_all(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

int echo(const std::vector<std::string>& args) {
    if (args.empty()) return 100;
    std::string out;
    for (size_t i = 1; i < args.size(); ++i) out += netstring(args[i]);
    write_all(stdout, out);
    write_all(stderr, "echo_args: " + std::to_string(args.size() - 1) + " arguments");
    return std::atoi(args[0].c_str());
}

int flood(const std::vector<std::string>& args) {
    if (args.empty()) return 100;
    const long long total = std::atoll(args[0].c_str());
    const std::string out_piece(4096, 'o');
    const std::string err_piece(4096, 'e');
    for (long long written = 0; written < total; written += 4096) {
        const size_t size = static_cast<size_t>(std::min<long long>(4096, total - written));
        std::fwrite(out_piece.data(), 1, size, stdout);
        std::fwrite(err_piece.data(), 1, size, stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return 0;
}

int stream(const std::vector<std::string>& args) {
    if (args.empty()) return 100;
    const long long total = std::atoll(args[0].c_str());
    std::FILE* out = args.size() > 1 ? std::fopen(args[1].c_str(), "wb") : stdout;
    if (out == nullptr) return 101;
    const std::string piece(4096, 's');
    for (long long written = 0; written < total; written += 4096) {
        write_all(out, piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (out != stdout) std::fclose(out);
    return 0;
}

int record(const std::vector<std::string>& args) {
    if (args.empty()) return 100;
    const std::filesystem::path file = path_of(args[0]);
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary);
        stream << netstring(utf8_of(std::filesystem::current_path()));
        for (size_t i = 1; i < args.size(); ++i) stream << netstring(args[i]);
        if (!stream) return 101;
    }
    std::filesystem::rename(temporary, file);
    return 0;
}

int run(std::vector<std::string> args) {
    if (args.empty()) return 100;
    const std::string mode = args.front();
    args.erase(args.begin());
    if (mode == "echo") return echo(args);
    if (mode == "flood") return flood(args);
    if (mode == "record") return record(args);
    if (mode == "stream") return stream(args);
    if (mode == "sleep" && !args.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(args[0].c_str())));
        return 0;
    }
    if (mode == "pid") {
        std::printf("%d", static_cast<int>(TAVI_GETPID()));
        return 0;
    }
    if (mode == "abort") std::abort();
    return 100;
}

}  // namespace

// Windows hands arguments over as UTF-16; wmain receives them unchanged and they are converted to
// UTF-8 here. Elsewhere they arrive as bytes.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8_of(argv[i]));
    return run(std::move(args));
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
