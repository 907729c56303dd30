#include "pages/page_template.h"

#include <gtest/gtest.h>

#include "pages/load_error_page.h"
#include "pages/picker_page.h"

namespace tavi {
namespace {

// Each of the client's pages is a whole document: the shared head opens it, its own styles follow
// inside the same <style>, and no placeholder of the head is left.
TEST(PageTemplate, EveryPageOpensWithTheSharedHeadAndKeepsItsOwnStyles) {
    const Settings settings{.default_server_url = "https://msk.example", .mirror_host = "", .primary_address = ""};
    const std::pair<std::string, std::string> pages[] = {
        {build_picker_page("", settings), ".card { width: min(420px, 92vw); }"},
        {build_load_error_page("https://a.example", "refused", 0),
         ".card { width: min(460px, 92vw); border-top: 4px solid #f59e0b; }"},
    };
    const std::string head = page_head().second;
    ASSERT_TRUE(head.starts_with("<!doctype html>\n<html lang=\"en\">\n<head>\n"));
    for (const auto& [page, own_style] : pages) {
        EXPECT_TRUE(page.starts_with(head)) << own_style;
        EXPECT_EQ(page.find("__PAGE_HEAD__"), std::string::npos) << own_style;
        const size_t own = page.find(own_style);
        ASSERT_NE(own, std::string::npos) << own_style;
        EXPECT_LT(own, page.find("</style>")) << own_style;
        EXPECT_EQ(page.find("<style>", head.size()), std::string::npos) << "one <style> only: " << own_style;
    }
}

}  // namespace
}  // namespace tavi
