// Hashes one file with sha256_file and prints the digest and the time it took:
//   bench_sha256_file <path>  ->  "<digest> <milliseconds> ms <MiB/s> MiB/s"
// bench/run.sh times this program against `openssl dgst -sha256` on the same file.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/sha256.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_sha256_file <path>\n", stderr);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto digest = tavi::platform::sha256_file(argv[1]);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (!digest) {
        std::fprintf(stderr, "%s\n", digest.error().c_str());
        return 1;
    }
    std::error_code error;
    const double mebibytes = static_cast<double>(std::filesystem::file_size(argv[1], error)) / (1024.0 * 1024.0);
    std::printf("%s %.1f ms %.0f MiB/s\n", digest->c_str(), elapsed.count() * 1000.0,
                elapsed.count() > 0 ? mebibytes / elapsed.count() : 0.0);
    return 0;
}
