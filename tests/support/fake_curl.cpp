// A stand-in for curl.exe where the system has none (Wine ships no curl). It understands the
// updater's argument lists: every argument holding "://" is a URL, fetched in order to standard
// output, "-o PATH" names the output file, and "-w FORMAT" is written after each transfer with
// %{stderr}, %{exitcode}, %{size_download} and \n understood; the other options are accepted
// and ignored. The exit status is that of the last failed transfer.
//
// The file served for "scheme://host/some/path?query" is "some/path" under the folder named by
// TAVI_FAKE_CURL_ROOT. A missing file fails with curl's status for an HTTP error under -f (22)
// and its message. When TAVI_FAKE_CURL_LOG names a file, each run appends its arguments to it,
// one line per run, separated by spaces. When TAVI_FAKE_CURL_HOLD names a folder, a download
// (a run with "-o") first creates "held" there and writes its file only once "release" appears
// (or after two minutes), as a transfer waiting for its body would. When TAVI_FAKE_CURL_TRICKLE
// is "<pieces> <ms>", a download's file is written in that many pieces, <ms> apart, as a slow
// transfer writes it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int CURL_HTTP_RETURNED_ERROR = 22;
constexpr int CURL_WRITE_ERROR = 23;
constexpr int USAGE = 2;

std::string url_path(const std::string& url) {
    std::string rest = url;
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    rest = rest.substr(0, rest.find('?'));
    const auto slash = rest.find('/');
    return slash == std::string::npos ? "" : rest.substr(slash + 1);
}

void log_run(int argc, char** argv) {
    const char* log = std::getenv("TAVI_FAKE_CURL_LOG");
    if (!log) return;
    std::ofstream out(log, std::ios::app | std::ios::binary);
    for (int i = 1; i < argc; ++i) out << (i > 1 ? " " : "") << argv[i];
    out << "\n";
}

void hold_download() {
    const char* hold = std::getenv("TAVI_FAKE_CURL_HOLD");
    if (!hold) return;
    const std::filesystem::path folder(hold);
    std::ofstream(folder / "held").put('x');
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(folder / "release") && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Writes the body into `out` at once, or in pieces as TAVI_FAKE_CURL_TRICKLE asks.
void write_body(std::ofstream& out, const std::string& body) {
    const char* trickle = std::getenv("TAVI_FAKE_CURL_TRICKLE");
    size_t pieces = 1;
    long pause_ms = 0;
    if (trickle != nullptr) {
        char* end = nullptr;
        pieces = std::max<size_t>(1, std::strtoul(trickle, &end, 10));
        pause_ms = std::strtol(end, nullptr, 10);
    }
    const size_t piece = (body.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < body.size() && out; at += piece) {
        if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        out.write(body.data() + at, static_cast<std::streamsize>(std::min(piece, body.size() - at)));
        out.flush();
    }
}

}  // namespace

// The -w text of one transfer; "%{stderr}" sends it to standard error.
void write_out(const std::string& format, int exit_code, size_t size) {
    std::string text;
    bool to_stderr = false;
    for (size_t i = 0; i < format.size();) {
        const auto take = [&](std::string_view token) {
            if (format.compare(i, token.size(), token) != 0) return false;
            i += token.size();
            return true;
        };
        if (take("%{stderr}")) to_stderr = true;
        else if (take("%{exitcode}")) text += std::to_string(exit_code);
        else if (take("%{size_download}")) text += std::to_string(size);
        else if (take("\\n")) text += "\n";
        else text += format[i++];
    }
    if (to_stderr) std::cerr << text << std::flush;
    else std::cout << text << std::flush;
}

// One URL: its body to `output` or standard output; the transfer's exit status.
int transfer(const std::filesystem::path& root, const std::string& url, const std::string& output, size_t& size) {
    size = 0;
    const std::filesystem::path source = root / url_path(url);
    std::ifstream in(source, std::ios::binary);
    if (url_path(url).empty() || !in) {
        std::cerr << "curl: (22) The requested URL returned error: 404\n" << std::flush;
        return CURL_HTTP_RETURNED_ERROR;
    }
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!output.empty()) {
        hold_download();
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        write_body(out, body);
        if (!out) {
            std::cerr << "curl: (23) Failure writing output to destination\n" << std::flush;
            return CURL_WRITE_ERROR;
        }
        size = body.size();
        return 0;
    }
    std::cout.write(body.data(), static_cast<std::streamsize>(body.size()));
    std::cout.flush();
    size = body.size();
    return 0;
}

int main(int argc, char** argv) {
    log_run(argc, argv);
    const char* root = std::getenv("TAVI_FAKE_CURL_ROOT");
    if (argc < 2 || !root) {
        std::cerr << "fake curl: need a URL and TAVI_FAKE_CURL_ROOT\n";
        return USAGE;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::string output, format;
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 < argc && argument == "-o") output = argv[++i];
        else if (i + 1 < argc && argument == "-w") format = argv[++i];
        else if (argument.find("://") != std::string::npos) urls.push_back(argument);
    }
    int status = 0;
    for (const std::string& url : urls) {
        size_t size = 0;
        const int code = transfer(root, url, output, size);
        if (code != 0) status = code;
        if (!format.empty()) write_out(format, code, size);
    }
    return status;
}
