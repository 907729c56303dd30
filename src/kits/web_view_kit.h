#pragma once
// The web-view kit: an embedded browser view inside the main window, built once from a
// WebViewConfig. Implemented per platform (WebView2 on Windows, WebKitGTK on Linux); unit tests
// use fakes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "kits/window_kit.h"

namespace tavi {

// Which frame of the page posted a message.
enum class FrameKind { TopLevel, Nested };

// Where the posting document came from. HtmlString only for the document the kit itself loaded
// from an HTML string (the initial HTML content or load_html) and while it is still the current
// document, never for an about:blank or other document that a page navigated to: the kit keeps
// track of its own HTML-string navigations (WebView2: the navigation id of NavigateToString;
// WebKitGTK: the load it started with load_html).
enum class DocumentSource { HtmlString, Navigation };

// One string posted through `window.ipc.postMessage`, with where it came from, so that the
// receiver can refuse messages from frames and from documents it does not trust.
struct PostedMessage {
    std::string body;
    std::string document_url;  // the posting document's address, as the engine reports it
    FrameKind frame = FrameKind::Nested;
    DocumentSource source = DocumentSource::Navigation;
};

// Called on the main thread for each posted message.
using MessageHandler = std::function<void(const PostedMessage& message)>;

// Called on the main thread with the address a page asked to open in a new window. The kit
// refuses the new window itself, whatever the handler does.
using NewWindowHandler = std::function<void(const std::string& url)>;

// Called on the main thread with a line for the client's log: a failure of the engine's processes
// after the view was built, and how the kit recovered from it.
using ViewLogHandler = std::function<void(const std::string& line)>;

// Called on the main thread when the person clicks one of the page's notifications, after the
// page's own click handler has run. Kits whose engine brings the window back itself leave it
// uncalled.
using NotificationClickHandler = std::function<void()>;

// Who started a navigation of the top-level document.
//   Client: the kit's own load_url, together with every redirect that followed it.
//   Page: anything else (links, forms, scripts, history, a page's own redirect chain).
enum class NavigationStarter { Client, Page };

// A top-level navigation that committed: the address of the document now showing, after every
// redirect, and who started the navigation.
struct CommittedNavigation {
    std::string url;
    NavigationStarter started_by = NavigationStarter::Page;
};

// Called on the main thread for every committed top-level navigation. A kit that cannot tell
// who started a navigation reports it as the page's.
using NavigationHandler = std::function<void(const CommittedNavigation& navigation)>;

// A top-level navigation that ended before any document of its address committed because the
// server could not be reached or did not answer as a web server does (refused, reset, timed out,
// no such host, a certificate refused, a port the engine blocks). Not reported: a navigation
// that was cancelled or replaced by a newer one, one that became a download, an HTTP error
// status (the server's own page shows), and the kit's own HTML documents.
struct FailedNavigation {
    std::string url;    // the address that could not be loaded
    std::string error;  // the engine's reason, in words
};

// Called on the main thread for every failed top-level navigation; the kit has then shown
// nothing of its own in its place.
using NavigationFailureHandler = std::function<void(const FailedNavigation& failure)>;

// Called once on the main thread when the view's first content has loaded and been drawn: the
// second frame after the first load finished (whatever its outcome), as a page's second
// animation frame, or at once when the window is not on screen then (WebView2, which reports no
// frames: its first completed navigation). Work that would compete with
// the first frame for the machine waits for it.
using FirstFrameHandler = std::function<void()>;

struct InitialUrl {
    std::string url;
};
struct InitialHtml {
    std::string html;
};
using InitialContent = std::variant<InitialUrl, InitialHtml>;

struct RgbaColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0xFF;
};

// Who answers a page's request to read the clipboard. Every other permission request is the
// person's to answer: WebView2 asks through its own prompt, the WebKitGTK kit through one of its
// own (WebKit alone would deny unasked), and there a clipboard read left to it is denied.
enum class ClipboardRead { GrantAutomatically, LeftToEngine };

// Whether media may start playing before the person has interacted with the page.
enum class MediaAutoplay { AfterUserGesture, WithoutUserGesture };

// Whether WebRTC shows the machine's local addresses in its ICE candidates or hides each behind
// an mDNS name.
enum class WebRtcLocalAddresses { HiddenBehindMdns, Exposed };

// What the engine is asked to do beyond its own defaults (the defaults here are the engine's).
// Each kit applies what its engine offers: WebView2 as browser arguments
// (platform/windows/webview2_browser_arguments.h), WebKitGTK through its settings; a feature the
// engine has no equivalent for is left out.
struct EngineFeatures {
    bool gpu_rasterization = false;     // page content rasterized on the GPU
    bool zero_copy_uploads = false;     // rasterized tiles written straight into GPU memory
    bool ignore_gpu_blocklist = false;  // hardware acceleration even on GPUs the engine distrusts
    MediaAutoplay autoplay = MediaAutoplay::AfterUserGesture;
    WebRtcLocalAddresses webrtc_local_addresses = WebRtcLocalAddresses::HiddenBehindMdns;
    // A plain-http origin that pages may use as a secure context (camera, microphone), in the
    // start address's own letter case; free of white space and quotation marks.
    std::optional<std::string> insecure_origin_treated_as_secure;
};

// Everything the kit builds the view from; anything not listed keeps the kit's defaults.
struct WebViewConfig {
    std::string profile_folder;  // the browser profile (user-data) folder, UTF-8
    std::string cache_folder;    // the engine's cache, for an engine that keeps it apart; empty: in the profile
    EngineFeatures features;
    std::string language;                         // BCP 47 locale name, what pages see as navigator.language
    InitialContent initial_content;
    std::vector<std::string> document_start_scripts;  // run in this order after the kit's own ipc script
    MessageHandler on_message;
    NewWindowHandler on_new_window;
    ViewLogHandler log;
    NavigationHandler on_navigation_committed;  // may be empty
    NavigationFailureHandler on_navigation_failed;  // may be empty
    NotificationClickHandler on_notification_clicked;  // may be empty
    FirstFrameHandler on_first_frame;                  // may be empty
    RgbaColour background;
    ClipboardRead clipboard_read = ClipboardRead::GrantAutomatically;
};

// The view. Used on the main thread only; it lives as long as the main window it was built in.
class WebView {
public:
    virtual ~WebView() = default;
    virtual void load_url(const std::string& url) = 0;
    virtual void load_html(const std::string& html) = 0;
    // Evaluates `script` in the current top-level document; the result is not awaited.
    virtual void eval_script(const std::string& script) = 0;
};

class WebViewKit {
public:
    virtual ~WebViewKit() = default;
    // Builds the view filling `window`'s client area and following its size; returns when the
    // view exists or has failed (the kit pumps the main thread's messages meanwhile). The error
    // is the kit's own text.
    virtual Result<std::unique_ptr<WebView>> create_web_view(MainWindow& window, WebViewConfig config) = 0;
};

}  // namespace tavi
