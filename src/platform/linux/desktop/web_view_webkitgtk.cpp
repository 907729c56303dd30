// The web-view kit over WebKitGTK 4.1.
//
// Each view gets its own web context over a website data manager whose data and cache folders
// lie in the profile folder, the page languages of the configuration, and the document-start
// scripts as user scripts of the top frame only: first the kit's own script that defines
// `window.ipc`, then the configured ones in order.
//
// Messages and where they come from. WebKitGTK tells the receiver of a script message neither
// the frame nor the document that posted it, and `window.webkit.messageHandlers` is reachable
// from every frame. So `window.ipc.postMessage`, defined only in top-level documents, posts one
// string: the key, the document's own address, a line feed and the body (a string; anything else
// is dropped). The key is a secret made per view and held in the script's closure, out of reach of
// the page and of any other frame; an address holds no line feed. A message that does not start
// with the key is reported as coming from a nested frame. A keyed message is reported as the
// top-level document's with the address of the document that committed last, and dropped when the
// posting document's own address has another origin (a late message of a document the view has
// already left). The committed address, not the view's: the view's address is already the next
// one while a navigation is under way, and the document still showing must be heard meanwhile.
// DocumentSource::HtmlString is reported while the current document is the one the kit's own
// load_html committed.
//
// Who started a navigation. load_url marks the next top-level navigation decision as the
// client's when it is of type "other" and leads to the origin asked for; a redirect keeps the
// mark of the navigation it continues; every other decision (a link, a form, a script, history)
// is the page's. Each commit is reported with the mark of the navigation that committed.
//
// Failed navigations. A top-level load that fails before its document commits (the server refused,
// reset or never answered, no such host, a certificate refused, a port WebKit blocks) is reported
// instead of WebKit's own error page, which carries no bridge and is hard to read on the dark
// background. A port WebKit blocks raises no load-failed: the load commits an empty about:blank
// in its place, which is reported as that failure. A cancelled load (a newer one
// replaced it), one that became a download, and the kit's own HTML documents are not failures.
//
// Notifications. The kit shows a page's notifications itself through the desktop's notification
// server (page_notifications_webkit.h): WebKit's own would send their text as markup and leave a
// click without effect on the window. A click is reported to on_notification_clicked. Downloads
// go into the user's download folder and are announced (downloads_webkit.h).
//
// Browser switches that WebKit has an equivalent of: the autoplay policy (no user gesture
// needed), hardware acceleration (always on) and WebRTC host candidates with the local addresses
// (ICE candidate filtering off); the others have none here.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "kits/desktop_kits.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "platform/linux/desktop/desktop_notifications.h"
#include "platform/linux/desktop/downloads_webkit.h"
#include "platform/linux/desktop/gobject_ptr.h"
#include "platform/linux/desktop/main_window_gtk.h"
#include "platform/linux/desktop/page_notifications_webkit.h"
#include "platform/linux/desktop/permission_prompt_gtk.h"
#include "platform/random.h"

namespace tavi::platform {
namespace {

constexpr const char* MESSAGE_CHANNEL = "tavi";
constexpr std::string_view HTML_STRING_ADDRESS = "about:blank";
// WebKit's own words for the error it gives no signal of.
constexpr const char* BLOCKED_PORT_ERROR = "Not allowed to use restricted network port";

// After a line break, so that a script ending in a line comment still ends in the function.
constexpr std::string_view NO_RESULT_SUFFIX = "\n;(function () {});";

std::string ipc_script(const std::string& key) {
    return "(function () {\n"
           "  var channel = window.webkit.messageHandlers." +
           std::string(MESSAGE_CHANNEL) +
           ";\n"
           "  var post = channel.postMessage.bind(channel), place = window.location, key = '" +
           key +
           "';\n"
           "  Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: s=> {\n"
           "    if (typeof s === 'string') post(key + place.href + '\\n' + s);\n"
           "  } }) });\n"
           "})();";
}

std::string new_message_key() {
    std::array<uint8_t, 16> bytes{};
    if (!fill_random(bytes.data(), bytes.size())) return {};  // the view is then not built
    return text::hex_lower(bytes);
}

// Scheme, host and port of an address with "://"; otherwise the address without query and
// fragment ("about:blank").
std::string_view origin_of(std::string_view address) {
    const size_t scheme_end = address.find("://");
    const size_t from = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const size_t cut = address.find_first_of(scheme_end == std::string_view::npos ? "?#" : "/?#", from);
    return address.substr(0, cut);
}

std::optional<std::string> string_of(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
    GCharsPtr chars(jsc_value_to_string(value));
    return std::string(chars.get() != nullptr ? chars.get() : "");
}

void disable_feature(WebKitSettings* settings, std::string_view identifier) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (identifier == webkit_feature_get_identifier(feature)) {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

GObjectPtr<WebKitSettings> view_settings(const EngineFeatures& features) {
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    WebKitSettings* s = settings.get();
    webkit_settings_set_enable_javascript(s, TRUE);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    // Every new-window request reaches the new-window handler, as on the other platform; none
    // ever opens a window here.
    webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
    // A voice and video chat: the media facilities the other platform's engine has on.
    webkit_settings_set_enable_media_stream(s, TRUE);
    webkit_settings_set_enable_webrtc(s, TRUE);
    webkit_settings_set_enable_mediasource(s, TRUE);
    // Zero-copy uploads and an insecure origin treated as secure have no WebKit setting.
    if (features.autoplay == MediaAutoplay::WithoutUserGesture) {
        webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    }
    if (features.gpu_rasterization || features.ignore_gpu_blocklist) {
        webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    }
    if (features.webrtc_local_addresses == WebRtcLocalAddresses::Exposed) {
        disable_feature(s, "ICECandidateFiltering");
    }
    return settings;
}

GObjectPtr<WebKitWebsitePolicies> website_policies(const EngineFeatures& features) {
    const bool autoplay = features.autoplay == MediaAutoplay::WithoutUserGesture;
    return GObjectPtr<WebKitWebsitePolicies>(webkit_website_policies_new_with_policies(
        "autoplay", autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr));
}

// Spell checking in the languages of the user's locale, as the other platform's engine checks
// by default: "ru-RU" asks for the dictionaries "ru_RU" and "ru". WebKit leaves out a language
// without an installed dictionary.
void enable_spell_checking(WebKitWebContext* context, const std::string& locale) {
    std::string regional = locale;
    std::replace(regional.begin(), regional.end(), '-', '_');
    const std::string language = regional.substr(0, regional.find('_'));
    std::vector<const char*> languages;
    if (!regional.empty()) languages.push_back(regional.c_str());
    if (!language.empty() && language != regional) languages.push_back(language.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, languages.data());
}

GObjectPtr<WebKitWebContext> web_context(const WebViewConfig& config) {
    const std::string data_folder = join_path(config.profile_folder, "data");
    const std::string cache_folder =
        config.cache_folder.empty() ? join_path(config.profile_folder, "cache") : config.cache_folder;
    (void)create_folders(data_folder);  // WebKit reports an unusable folder itself, later
    (void)create_folders(cache_folder);
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr));
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
    if (!config.language.empty()) {
        const char* languages[] = {config.language.c_str(), nullptr};
        webkit_web_context_set_preferred_languages(context.get(), languages);
    }
    enable_spell_checking(context.get(), config.language);
    return context;
}

// The switch of the end-to-end tests: WebKit's mock microphone and camera stand in for real
// capture devices, which a test machine has none of.
constexpr const char* MOCK_CAPTURE_DEVICES_VARIABLE = "TAVI_WEBKIT_MOCK_CAPTURE_DEVICES";

void apply_test_switches(WebKitSettings* settings) {
    const auto mock = get_env(MOCK_CAPTURE_DEVICES_VARIABLE);
    if (mock && *mock == "1") webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

void add_top_frame_script(WebKitUserContentManager* manager, const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// The view inside the main window. Main thread only; signal handlers are disconnected before
// the view object is let go.
class WebKitGtkView final : public WebView {
public:
    WebKitGtkView(WebViewConfig config, std::string message_key)
        : on_message_(std::move(config.on_message)),
          on_new_window_(std::move(config.on_new_window)),
          on_navigation_committed_(std::move(config.on_navigation_committed)),
          on_navigation_failed_(std::move(config.on_navigation_failed)),
          on_first_frame_(std::move(config.on_first_frame)),
          clipboard_read_(config.clipboard_read),
          page_notifications_(notifications_, std::move(config.on_notification_clicked)),
          downloads_(notifications_),
          message_key_(std::move(message_key)),
          manager_(webkit_user_content_manager_new()) {
        g_signal_connect(manager_.get(), (std::string("script-message-received::") + MESSAGE_CHANNEL).c_str(),
                         G_CALLBACK(&WebKitGtkView::on_script_message), this);
        webkit_user_content_manager_register_script_message_handler(manager_.get(), MESSAGE_CHANNEL);
        add_top_frame_script(manager_.get(), ipc_script(message_key_));
        for (const auto& script : config.document_start_scripts) add_top_frame_script(manager_.get(), script);

        GObjectPtr<WebKitWebContext> context = web_context(config);
        GObjectPtr<WebKitSettings> settings = view_settings(config.features);
        apply_test_switches(settings.get());
        GObjectPtr<WebKitWebsitePolicies> policies = website_policies(config.features);
        // The new widget's floating reference becomes the one this object owns.
        view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", manager_.get(),
                         "settings", settings.get(), "website-policies", policies.get(), nullptr))));

        const GdkRGBA background{config.background.red / 255.0, config.background.green / 255.0,
                                 config.background.blue / 255.0, config.background.alpha / 255.0};
        webkit_web_view_set_background_color(view_.get(), &background);

        g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&WebKitGtkView::on_decide_policy), this);
        g_signal_connect(view_.get(), "create", G_CALLBACK(&WebKitGtkView::on_create), this);
        g_signal_connect(view_.get(), "permission-request", G_CALLBACK(&WebKitGtkView::on_permission_request), this);
        g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&WebKitGtkView::on_load_changed), this);
        g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&WebKitGtkView::on_load_failed), this);
        g_signal_connect(view_.get(), "show-notification", G_CALLBACK(&WebKitGtkView::on_show_notification), this);
    }

    ~WebKitGtkView() override {
        if (first_frame_tick_ != 0) gtk_widget_remove_tick_callback(widget(), first_frame_tick_);
        g_signal_handlers_disconnect_by_data(manager_.get(), this);
        g_signal_handlers_disconnect_by_data(view_.get(), this);
    }

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

    // Once the view is in its window, whose icon the download notifications carry.
    void take_downloads() { downloads_.attach(webkit_web_view_get_context(view_.get()), toplevel()); }

    void load_url(const std::string& url) override {
        html_loads_pending_ = 0;
        client_load_origin_ = text::ascii_lower(origin_of(url));
        webkit_web_view_load_uri(view_.get(), url.c_str());
    }

    void load_html(const std::string& html) override {
        ++html_loads_pending_;
        webkit_web_view_load_html(view_.get(), html.c_str(), nullptr);
    }

    // The script ends in a function, which cannot be serialised: the web process sends no value
    // back, so this process needs no JavaScript context of its own to hold one. (Making that
    // context for each result and releasing it after, with its garbage collector's timers, woke
    // the idle main thread again and again.)
    void eval_script(const std::string& script) override {
        const std::string without_result = script + std::string(NO_RESULT_SUFFIX);
        webkit_web_view_evaluate_javascript(view_.get(), without_result.c_str(),
                                            static_cast<gssize>(without_result.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }

private:
    std::string current_address() const {
        const char* uri = webkit_web_view_get_uri(view_.get());
        return uri != nullptr ? uri : "";
    }

    void receive(JSCValue* value) {
        if (!on_message_) return;
        const auto text = string_of(value);
        if (!text) return;
        PostedMessage message;
        const std::string_view posted = *text;
        if (message_key_.empty() || !posted.starts_with(message_key_)) {
            message.body = *text;  // posted past window.ipc: some frame's own doing
            on_message_(message);
            return;
        }
        const size_t line_end = posted.find('\n', message_key_.size());
        if (line_end == std::string_view::npos) return;
        const std::string_view posting_document = posted.substr(message_key_.size(), line_end - message_key_.size());
        message.body = std::string(posted.substr(line_end + 1));
        message.document_url = committed_address_;
        if (origin_of(posting_document) != origin_of(message.document_url)) return;
        message.frame = FrameKind::TopLevel;
        message.source = showing_html_ && origin_of(posting_document) == HTML_STRING_ADDRESS
                             ? DocumentSource::HtmlString
                             : DocumentSource::Navigation;
        on_message_(message);
    }

    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        static_cast<WebKitGtkView*>(self)->receive(webkit_javascript_result_get_js_value(result));
    }

    void open_outside(WebKitNavigationAction* action) {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        if (on_new_window_) on_new_window_(uri != nullptr ? uri : "");
    }

    void note_navigation(WebKitNavigationAction* action) {
        if (webkit_navigation_action_is_redirect(action)) return;
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        navigation_by_client_ = !client_load_origin_.empty() &&
                                webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
                                uri != nullptr && text::ascii_lower(origin_of(uri)) == client_load_origin_;
        client_load_origin_.clear();
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            static_cast<WebKitGtkView*>(self)->note_navigation(
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
            return FALSE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
        webkit_policy_decision_ignore(decision);
        static_cast<WebKitGtkView*>(self)->open_outside(
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
        return TRUE;
    }

    // window.open comes here rather than through decide-policy.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
        static_cast<WebKitGtkView*>(self)->open_outside(action);
        return nullptr;  // no new view: the window is refused
    }

    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
        auto* view = static_cast<WebKitGtkView*>(self);
        if (view->clipboard_read_ == ClipboardRead::GrantAutomatically &&
            WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
            webkit_permission_request_allow(request);
            return TRUE;
        }
        view->ask_person(request);
        return TRUE;
    }

    // Every request other than clipboard read is the person's to answer, as with the other
    // platform's engine (WebKit's own handling, without a handler, would deny it unasked).
    void ask_person(WebKitPermissionRequest* request) {
        if (!prompts_) {
            GtkWidget* toplevel = gtk_widget_get_toplevel(widget());
            if (!GTK_IS_WINDOW(toplevel)) {
                webkit_permission_request_deny(request);
                return;
            }
            prompts_ = std::make_unique<PermissionPrompts>(GTK_WINDOW(toplevel), ui_language());
        }
        prompts_->handle(request, std::string(origin_of(current_address())));
    }

    static bool is_web_address(std::string_view address) {
        return text::starts_with_ignoring_case(address, "http://") ||
               text::starts_with_ignoring_case(address, "https://");
    }

    GtkWindow* toplevel() const {
        GtkWidget* toplevel = gtk_widget_get_toplevel(widget());
        return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    }

    // The kit shows the page's notifications itself (see page_notifications_webkit.h), with the
    // window's icon.
    static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        GtkWindow* window = self->toplevel();
        self->page_notifications_.show(notification, window != nullptr ? gtk_window_get_icon(window) : nullptr);
        return TRUE;
    }

    // The first load finished: the first frame is the second tick of the window's frame clock from
    // here, which the tick callback itself keeps running; an unmapped view draws none.
    void first_load_finished() {
        if (!on_first_frame_ || first_frame_tick_ != 0) return;
        if (!gtk_widget_get_mapped(widget())) {
            std::exchange(on_first_frame_, {})();
            return;
        }
        first_frame_tick_ = gtk_widget_add_tick_callback(widget(), &WebKitGtkView::on_tick, this, nullptr);
    }

    static gboolean on_tick(GtkWidget*, GdkFrameClock*, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (++self->ticks_after_load_ < 2) return G_SOURCE_CONTINUE;
        self->first_frame_tick_ = 0;
        std::exchange(self->on_first_frame_, {})();
        return G_SOURCE_REMOVE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (event == WEBKIT_LOAD_FINISHED) self->first_load_finished();
        if (event == WEBKIT_LOAD_STARTED) self->started_address_ = self->current_address();
        if (event != WEBKIT_LOAD_COMMITTED) return;
        const std::string address = self->current_address();
        self->committed_address_ = address;
        const bool ours = self->html_loads_pending_ > 0 && address == HTML_STRING_ADDRESS;
        self->showing_html_ = ours;
        if (ours) self->html_loads_pending_ = 0;
        if (self->on_navigation_committed_) {
            self->on_navigation_committed_(CommittedNavigation{
                .url = address,
                .started_by = self->navigation_by_client_ ? NavigationStarter::Client : NavigationStarter::Page,
            });
        }
        const std::string started = std::exchange(self->started_address_, std::string());
        if (!ours && address == HTML_STRING_ADDRESS && is_web_address(started) && self->on_navigation_failed_) {
            self->on_navigation_failed_(FailedNavigation{.url = started, .error = BLOCKED_PORT_ERROR});
        }
    }

    // Whether a failed load is one to report: the load of a web address ended before its
    // document committed, for a reason other than a cancellation or a download.
    static bool is_reported_failure(WebKitLoadEvent event, const char* uri, const GError* error) {
        if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) return false;
        if (uri == nullptr || origin_of(uri) == HTML_STRING_ADDRESS) return false;
        if (error == nullptr) return false;
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
            return false;  // a download, or a navigation the policy handler refused
        }
        return error->domain != WEBKIT_PLUGIN_ERROR && error->domain != WEBKIT_DOWNLOAD_ERROR;
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (!self->on_navigation_failed_ || !is_reported_failure(event, uri, error)) return FALSE;
        const std::string reason =
            error->message != nullptr && *error->message != '\0' ? error->message : "unknown error";
        self->on_navigation_failed_(FailedNavigation{.url = uri, .error = reason});
        return TRUE;  // no error page of WebKit's own
    }

    MessageHandler on_message_;
    NewWindowHandler on_new_window_;
    NavigationHandler on_navigation_committed_;
    NavigationFailureHandler on_navigation_failed_;
    FirstFrameHandler on_first_frame_;  // empty once called
    guint first_frame_tick_ = 0;        // the tick callback waiting for the first frame
    int ticks_after_load_ = 0;
    ClipboardRead clipboard_read_;
    DesktopNotifications notifications_;
    PageNotifications page_notifications_;
    Downloads downloads_;
    std::string message_key_;
    GObjectPtr<WebKitUserContentManager> manager_;
    GObjectPtr<WebKitWebView> view_;
    std::unique_ptr<PermissionPrompts> prompts_;  // made on the first request that needs one
    int html_loads_pending_ = 0;  // load_html calls whose document has not committed yet
    bool showing_html_ = false;   // the current document is the one load_html committed
    std::string started_address_;        // the address of the top-level load under way
    std::string committed_address_;      // the address of the document that committed last
    std::string client_load_origin_;     // load_url's origin, until its navigation is decided
    bool navigation_by_client_ = false;  // the navigation under way (or last committed) is load_url's
};

class WebKitGtkKit final : public WebViewKit {
public:
    Result<std::unique_ptr<WebView>> create_web_view(MainWindow& window, WebViewConfig config) override {
        GtkWindow* gtk_window = gtk_window_of(window);
        if (gtk_window == nullptr) return failure("the main window was not made by the GTK window kit");
        if (gtk_bin_get_child(GTK_BIN(gtk_window)) != nullptr) return failure("the main window already holds a view");
        std::string key = new_message_key();
        if (key.empty()) return failure("no random bytes for the message key");

        InitialContent initial = config.initial_content;
        auto view = std::make_unique<WebKitGtkView>(std::move(config), std::move(key));
        gtk_container_add(GTK_CONTAINER(gtk_window), view->widget());
        view->take_downloads();
        // The first load starts the web process while the view is still hidden, so that showing
        // it is a change WebKit counts: a process started for an already visible page is taken
        // for one in the background, and WebKit then checks it every 20 to 80 seconds for ever.
        if (const auto* url = std::get_if<InitialUrl>(&initial)) {
            view->load_url(url->url);
        } else {
            view->load_html(std::get<InitialHtml>(initial).html);
        }
        gtk_widget_show(view->widget());
        gtk_widget_grab_focus(view->widget());
        return std::unique_ptr<WebView>(std::move(view));
    }
};

}  // namespace

std::unique_ptr<WebViewKit> create_web_view_kit() { return std::make_unique<WebKitGtkKit>(); }

}  // namespace tavi::platform
