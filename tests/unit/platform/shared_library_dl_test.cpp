#include "platform/linux/shared_library_dl.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/folders.h"

namespace tavi {
namespace {

using platform::SharedLibrary;

TEST(SharedLibrary, AFileOpenedByItsPathGivesItsExportsAndNamesWhatItLacks) {
    const auto library = SharedLibrary::open_file(TAVI_TEST_MODULE_FILE, "tavi-test-module");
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
    const std::string folder = ::testing::TempDir();
    const std::string not_elf = platform::join_path(folder, "tavi-not-elf.so");
    const std::string empty = platform::join_path(folder, "tavi-empty.so");
    const std::string missing = platform::join_path(folder, "tavi-no-such-module.so");
    ASSERT_TRUE(platform::write_file(not_elf, "#!/bin/sh\n"));
    ASSERT_TRUE(platform::write_file(empty, ""));
    (void)platform::remove_file(missing);
    const struct {
        const char* name;
        Result<SharedLibrary> library;
        std::string prefix;
        std::string reason;  // from dlerror
    } cases[] = {
        {"missing system library", SharedLibrary::open("libtavi-no-such-library.so.7"),
         "cannot load libtavi-no-such-library.so.7: ", "cannot open shared object file"},
        {"missing file", SharedLibrary::open_file(missing, "tavi-missing"),
         "cannot load tavi-missing: ", missing + ": cannot open shared object file"},
        {"a file that is no shared object", SharedLibrary::open_file(not_elf, "tavi-not-elf"),
         "cannot load tavi-not-elf: ", not_elf},
        {"an empty file", SharedLibrary::open_file(empty, "tavi-empty"), "cannot load tavi-empty: ", empty},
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
