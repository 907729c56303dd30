#include "pages/load_error_page.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

// The address comes from wherever a page navigated and the reason from the engine: both reach the
// page only as text, never as markup or as a placeholder of its own.
TEST(LoadErrorPage, NamesTheAddressAndTheReasonEscapedAndCarriesTheAttempt) {
    const std::string page = build_load_error_page("http://a.example/?x=1&y=\"2\"<b>__ERROR__",
                                                   "<script>alert(1)</script> & __ATTEMPT__", 3);
    const std::string address = "http://a.example/?x=1&amp;y=&quot;2&quot;&lt;b&gt;__ERROR__";
    EXPECT_NE(page.find("data-url=\"" + address + "\" data-attempt=\"3\""), std::string::npos);
    EXPECT_NE(page.find("<p id=\"a\" class=\"addr\">" + address + "</p>"), std::string::npos);
    EXPECT_NE(page.find("<p id=\"m\" class=\"why\">&lt;script&gt;alert(1)&lt;/script&gt; &amp; __ATTEMPT__</p>"),
              std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("__ADDRESS__"), std::string::npos) << "a placeholder was left unreplaced";
}

}  // namespace
}  // namespace tavi
