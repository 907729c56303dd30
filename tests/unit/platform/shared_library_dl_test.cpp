#include "platform/linux/shared_library_dl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"

namespace tavi {
namespace {

using platform::SharedLibrary;

std::vector<unsigned char> bytes_of(const std::string& path) {
    const auto content = platform::read_file(path);
    if (!content) return {};
    return {content->begin(), content->end()};
}

TEST(SharedLibrary, AModuleLoadedFromMemoryGivesItsExportsAndNamesWhatItLacks) {
    const std::vector<unsigned char> module = bytes_of(TAVI_TEST_MODULE_FILE);
    ASSERT_FALSE(module.empty()) << TAVI_TEST_MODULE_FILE;
    const auto library = SharedLibrary::open_in_memory("tavi-test-module", module);
    ASSERT_TRUE(library) << library.error();

    const auto answer = library->symbol("tavi_test_module_answer");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(reinterpret_cast<int (*)()>(*answer)(), 42);

    const auto missing = library->symbol("tavi_test_module_question");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("cannot find tavi_test_module_question in tavi-test-module: ", 0), 0u)
        << missing.error();
}

TEST(SharedLibrary, WhatCannotBeLoadedIsAnErrorThatNamesItAndSaysWhy) {
    const std::vector<unsigned char> not_elf = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'};
    const struct {
        const char* name;
        Result<SharedLibrary> library;
        const char* prefix;
        const char* reason;  // from dlerror
    } cases[] = {
        {"missing system library", SharedLibrary::open("libtavi-no-such-library.so.7"),
         "cannot load libtavi-no-such-library.so.7: ", "cannot open shared object file"},
        {"bytes that are no shared object", SharedLibrary::open_in_memory("tavi-not-elf", not_elf),
         "cannot load tavi-not-elf: ", "/fd/"},
        {"no bytes at all", SharedLibrary::open_in_memory("tavi-empty", {}), "cannot load tavi-empty: ", "/fd/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.library);
        EXPECT_EQ(c.library.error().rfind(c.prefix, 0), 0u) << c.library.error();
        EXPECT_NE(c.library.error().find(c.reason), std::string::npos) << c.library.error();
    }
}

}  // namespace
}  // namespace tavi
