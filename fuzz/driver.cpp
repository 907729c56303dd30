// The libFuzzer entry of one target: TAVI_FUZZ_CHECK names its property check. A broken
// property prints what broke and aborts, so libFuzzer keeps the input as a finding.
//
// The per-user folders point into a temporary folder of this run, since the server-address
// target writes server_url.txt.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "properties/properties.h"

namespace {

std::filesystem::path& data_root() {
    static std::filesystem::path root;
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavi-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 0;
    data_root() = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        tavi::platform::set_env(name, pattern);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(data_root(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string broken = tavi::fuzz::TAVI_FUZZ_CHECK(input);
    if (!broken.empty()) {
        std::fprintf(stderr, "property broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
