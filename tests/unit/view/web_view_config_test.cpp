/*
 * Checks how the client's start settings become the web view's configuration. engine_features
 * derives the origin to be treated as secure from the start URL; make_web_view_config combines
 * those features with the inputs and the profile folder; prepare_web_profile_folder creates that
 * folder on disk.
 */
#include "view/web_view_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/temp_data_folder.h"
#include "platform/folders.h"

namespace tavi {
namespace {

TEST(EngineFeatures, OnlyAPlainHttpServerOfAnotherMachineIsTreatedAsSecure) {
    const struct {
        std::optional<std::string> start_url;
        std::optional<std::string> insecure_origin;
    } cases[] = {
        {std::nullopt, std::nullopt},           {"HTTP://Chat.LAN:8080/room/1?x=y", "HTTP://Chat.LAN:8080"},
        {"http://10.0.0.5", "http://10.0.0.5"}, {"http://localhost:8443/", std::nullopt},
        {"http://LOCALHOST", std::nullopt},     {"http://127.0.0.1:9000/x", std::nullopt},
        {"https://chat.example", std::nullopt}, {"http://bad host/x", std::nullopt},
        {"http://bad\"host", std::nullopt},     {"http://nbsp\u00a0host", std::nullopt},
    };
    for (const auto& c : cases) {
        const EngineFeatures features = engine_features(c.start_url);
        const std::string label = c.start_url.value_or("(picker)");
        EXPECT_EQ(features.insecure_origin_treated_as_secure, c.insecure_origin) << label;
        // These features do not depend on the URL, so they are checked for every row, the picker
        // included.
        EXPECT_TRUE(features.gpu_rasterization && features.zero_copy_uploads && features.ignore_gpu_blocklist) << label;
        EXPECT_EQ(features.autoplay, MediaAutoplay::WithoutUserGesture) << label;
        EXPECT_EQ(features.webrtc_local_addresses, WebRtcLocalAddresses::Exposed) << label;
    }
}

TEST(WebViewConfig, StartsOnTheUrlOrThePickerWithTheBridgeScriptAndThePageColour) {
    WebViewInputs inputs;
    inputs.start_url = "https://chat.example/room";
    inputs.picker_html = "<picker>";
    inputs.bridge_script = "bridge();";
    inputs.language = "ru-RU";
    const WebViewConfig with_url = make_web_view_config(inputs, "/profile");
    ASSERT_TRUE(std::holds_alternative<InitialUrl>(with_url.initial_content));
    EXPECT_EQ(std::get<InitialUrl>(with_url.initial_content).url, "https://chat.example/room");
    EXPECT_EQ(with_url.document_start_scripts, std::vector<std::string>{"bridge();"});
    EXPECT_EQ(with_url.profile_folder, "/profile");
    EXPECT_EQ(with_url.language, "ru-RU");
    // The page colour is opaque, with alpha at its maximum.
    EXPECT_EQ(with_url.background.red, 0x10);
    EXPECT_EQ(with_url.background.green, 0x12);
    EXPECT_EQ(with_url.background.blue, 0x16);
    EXPECT_EQ(with_url.background.alpha, 0xFF);
    EXPECT_EQ(with_url.clipboard_read, ClipboardRead::GrantAutomatically);

    // The other inputs stay as they were, so the change to the picker's HTML comes from the
    // missing URL alone.
    inputs.start_url.reset();
    const WebViewConfig on_picker = make_web_view_config(inputs, "/profile");
    ASSERT_TRUE(std::holds_alternative<InitialHtml>(on_picker.initial_content));
    EXPECT_EQ(std::get<InitialHtml>(on_picker.initial_content).html, "<picker>");
    EXPECT_EQ(on_picker.features.autoplay, MediaAutoplay::WithoutUserGesture);
    EXPECT_FALSE(on_picker.features.insecure_origin_treated_as_secure);
}

TEST(WebViewConfig, TheProfileFolderIsCreated) {
    // Has to exist before the call, so that the folder is created under the temporary root.
    TempDataFolder data;
    const std::string folder = prepare_web_profile_folder();
    EXPECT_EQ(folder, client_folders().web_profile);
    EXPECT_TRUE(folder.starts_with(data.root()));
    // The path is UTF-8 text; u8path converts it to the platform's own form, which matters for
    // folder names outside ASCII.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(folder)));
}

}  // namespace
}  // namespace tavi
