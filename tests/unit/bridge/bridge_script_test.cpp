#include "bridge/bridge_script.h"

#include <gtest/gtest.h>

namespace tavi {
namespace {

// A value that would break out of its string literal if it went in raw, and that carries the
// text of another marker, which must stay text.
TEST(BridgeScript, ValuesGoInEscapedAndAreNeverFilledInTwice) {
    const std::string script =
        build_bridge_script("0.5.0", "https://a.example/\"x\\@DEFAULT_URL@", "https://d.example\n");

    EXPECT_NE(script.find("version: \"0.5.0\","), std::string::npos);
    EXPECT_NE(script.find(R"(serverUrl: isWebPage ? location.origin : "https://a.example/\"x\\@DEFAULT_URL@",)"),
              std::string::npos);
    EXPECT_NE(script.find(R"(defaultUrl: "https://d.example\n",)"), std::string::npos);
    EXPECT_NE(script.find("hasNativeCapture: false,"), std::string::npos);
    for (const char* marker : {"@VERSION@", "@SERVER_URL@", "@NATIVE_CAPTURE@"}) {
        EXPECT_EQ(script.find(marker), std::string::npos) << marker;
    }
    // The only "@DEFAULT_URL@" left is the one inside the escaped server URL.
    EXPECT_EQ(script.find("@DEFAULT_URL@"), script.rfind("@DEFAULT_URL@"));
}

}  // namespace
}  // namespace tavi
