// A stand-in for curl.exe where the system has none (Wine ships no curl). It understands the
// updater's argument lists: the URL is the last argument and "-o PATH" names the output file;
// the other options are accepted and ignored.
//
// The file served for "scheme://host/some/path?query" is "some/path" under the folder named by
// TAVI_FAKE_CURL_ROOT. A missing file fails with curl's status for an HTTP error under -f (22)
// and its message. When TAVI_FAKE_CURL_LOG names a file, each run appends its arguments to it,
// one line per run, separated by spaces. When TAVI_FAKE_CURL_HOLD names a folder, a download
// (a run with "-o") first creates "held" there and writes its file only once "release" appears
// (or after two minutes), as a transfer waiting for its body would.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
    log_run(argc, argv);
    const char* root = std::getenv("TAVI_FAKE_CURL_ROOT");
    if (argc < 2 || !root) {
        std::cerr << "fake curl: need a URL and TAVI_FAKE_CURL_ROOT\n";
        return USAGE;
    }
    std::string output;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-o") output = argv[i + 1];
    }
    const std::filesystem::path source = std::filesystem::path(root) / url_path(argv[argc - 1]);
    std::ifstream in(source, std::ios::binary);
    if (url_path(argv[argc - 1]).empty() || !in) {
        std::cerr << "curl: (22) The requested URL returned error: 404\n";
        return CURL_HTTP_RETURNED_ERROR;
    }
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!output.empty()) {
        hold_download();
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << body;
        if (!out) {
            std::cerr << "curl: (23) Failure writing output to destination\n";
            return CURL_WRITE_ERROR;
        }
        return 0;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(body.data(), 1, body.size(), stdout);
    return 0;
}
