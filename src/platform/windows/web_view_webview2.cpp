// The WebView2 view.
//
// Building it is a chain of completions that the runtime delivers through the thread's message
// loop: the environment (our own options object: the additional browser arguments and the
// language; the profile folder as the user-data folder), then the controller in the parent
// window, then the settings, the background colour, the event handlers and the document-start
// scripts (the kit's window.ipc script first, then the configured ones in order); once the runtime
// has confirmed every script, the first content is loaded. create_webview2_view pumps messages
// until the chain ends; nothing here ever blocks the thread.
//
// Which document posted a message. WebMessageReceived is raised for the top-level document only,
// and its Source is that document's address. DocumentSource::HtmlString is reported while the
// current document is the one of the kit's own NavigateToString, told by its navigation id
// (own_html_document.h).
//
// Committed navigations. A top-level document is reported when it commits, at its ContentLoading
// (after SourceChanged, so the view's Source is the new document's address; before the document's
// scripts run, so whoever acts on the report does so before the document can post a message), and
// not for an error page. It is the client's when its navigation id is the one of the kit's own
// Navigate (client_navigation.h), which redirects keep; every other navigation is the page's. A
// view rebuilt after a failure navigates to what it showed as the page's: the client's report
// moves trust, and what the old view showed may be a document the page navigated to.
//
// Failed navigations. A top-level navigation that NavigationCompleted reports failed because its
// server could not be reached (failed_navigation.h) is reported with the address it was last
// started at; the runtime's own error page, which shows meanwhile, carries no bridge, and the
// client replaces it with a page of its own.
//
// When an engine process fails after the view was built, the failure is logged and the view
// recovers as the runtime asks: a failed renderer of the page is replaced by loading the current
// document again, and a failed browser process (which closes the view for good) by building a new
// environment and controller in the same window, with the same settings and scripts, showing the
// content it showed. The new browser process would share the profile folder with the old one, so
// the rebuild waits for the old process (by the id the view reported) to end, up to
// OLD_BROWSER_WAIT; a rebuild that fails is tried again REBUILD_ATTEMPTS times in all, after
// pauses that double from FIRST_REBUILD_PAUSE. When none succeeds, the address it was to show is
// reported as a failed navigation, so that the client shows its error page (with Retry); loading
// content while there is no view starts the rebuilds again for that content. The waits and pauses
// are a timer of the window's: nothing blocks the thread.

#include "platform/windows/web_view_webview2.h"
#include "platform/windows/webview2_ipc_script.h"

#include <commctrl.h>
#include <objbase.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/windows/client_navigation.h"
#include "platform/windows/failed_navigation.h"
#include "platform/windows/handle.h"
#include "platform/windows/hresult_text.h"
#include "platform/windows/own_html_document.h"
#include "platform/windows/webview2_browser_arguments.h"
#include "platform/windows/webview2_com.h"
#include "platform/windows/webview2_downloads.h"
#include "platform/windows/webview2_options.h"
#include "platform/windows/wide_text.h"

namespace tavi::platform {
namespace {

using namespace webview2;

constexpr UINT_PTR SUBCLASS_ID = 0x77763220;  // this kit's subclass of the parent window
constexpr UINT_PTR REBUILD_TIMER_ID = 0x77763221;  // the parent window's timer of a rebuild

using std::chrono::milliseconds;
// How long a rebuild waits for the old browser process to end, and how often it looks.
constexpr milliseconds OLD_BROWSER_WAIT{10000};
constexpr milliseconds OLD_BROWSER_POLL{50};
// Builds after a failed browser process, the first included, and the pause before the second.
constexpr int REBUILD_ATTEMPTS = 4;
constexpr milliseconds FIRST_REBUILD_PAUSE{500};

// COREWEBVIEW2_COLOR takes only an opaque or a fully transparent colour.
COREWEBVIEW2_COLOR background_of(const RgbaColour& colour) {
    return COREWEBVIEW2_COLOR{static_cast<BYTE>(colour.alpha == 0 ? 0 : 0xFF), colour.red, colour.green, colour.blue};
}

// The calling thread's last error as a failed HRESULT, E_FAIL when the call set none.
HRESULT last_error_result() {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

std::string process_failure_name(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return "the browser process exited";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return "the page's render process exited";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            return "the page's render process is unresponsive";
        default: return "an engine process failed (kind " + std::to_string(static_cast<int>(kind)) + ")";
    }
}

// The view and everything it was built from. Shared with the runtime's callbacks through weak
// references, so a completion that comes after the view went finds nothing to do.
class Host final : public std::enable_shared_from_this<Host> {
public:
    using Done = std::function<void(std::optional<std::string> error)>;

    Host(HWND parent, WebViewConfig config)
        : parent_(parent),
          profile_folder_(to_wide(config.profile_folder)),
          browser_arguments_(to_wide(webview2_browser_arguments(config.features))),
          language_(to_wide(config.language)),
          scripts_(std::move(config.document_start_scripts)),
          on_message_(std::move(config.on_message)),
          on_new_window_(std::move(config.on_new_window)),
          log_(std::move(config.log)),
          on_navigation_committed_(std::move(config.on_navigation_committed)),
          on_navigation_failed_(std::move(config.on_navigation_failed)),
          on_first_frame_(std::move(config.on_first_frame)),
          background_(background_of(config.background)),
          clipboard_read_(config.clipboard_read),
          content_(std::move(config.initial_content)),
          downloads_(std::make_shared<WebView2Downloads>(parent)) {
        scripts_.insert(scripts_.begin(), std::string(WEBVIEW2_IPC_SCRIPT));
    }

    ~Host() { close(); }

    // Starts the chain; `done` gets nullopt once the first content is loading, or the error text.
    void build(Done done) {
        done_ = std::move(done);
        if (!subclassed_) {
            subclassed_ = SetWindowSubclass(parent_, &Host::parent_procedure, SUBCLASS_ID,
                                            reinterpret_cast<DWORD_PTR>(this)) != FALSE;
            // Without it the view would not follow the window: a view that cannot work.
            if (!subclassed_) return finish(last_error_result());
        }
        auto completed = make_handler<TAVI_WEBVIEW2_HANDLER(CreateCoreWebView2EnvironmentCompletedHandler)>(
            [weak = weak_from_this()](HRESULT result, ICoreWebView2Environment* environment) {
                if (auto self = weak.lock()) self->on_environment(result, environment);
                return S_OK;
            });
        // Kept until the environment is made, whatever references the runtime takes itself.
        options_ = make_environment_options(browser_arguments_, language_);
        const HRESULT result =
            CreateCoreWebView2EnvironmentWithOptions(nullptr, profile_folder_.c_str(), options_.get(), completed.get());
        if (FAILED(result)) finish(result);
    }

    void load_url(const std::string& url) {
        own_html_.url_requested();
        content_ = InitialUrl{url};
        if (!view_) {
            content_from_client_ = true;
            return start_rebuilds();
        }
        const std::wstring address = to_wide(url);
        client_navigation_.url_requested(address);
        if (FAILED(view_->Navigate(address.c_str()))) client_navigation_.request_dropped();
    }

    void load_html(const std::string& html) {
        own_html_.html_requested();
        client_navigation_.request_dropped();
        content_ = InitialHtml{html};
        if (!view_) {
            content_from_client_ = true;
            return start_rebuilds();
        }
        view_->NavigateToString(to_wide(html).c_str());
    }

    void eval_script(const std::string& script) {
        if (!view_) return;
        auto ignored =
            make_handler<TAVI_WEBVIEW2_HANDLER(ExecuteScriptCompletedHandler)>([](HRESULT, LPCWSTR) { return S_OK; });
        view_->ExecuteScript(to_wide(script).c_str(), ignored.get());
    }

    void close() {
        closed_ = true;
        stop_rebuild_timer();
        if (subclassed_) {
            RemoveWindowSubclass(parent_, &Host::parent_procedure, SUBCLASS_ID);
            subclassed_ = false;
        }
        release_view();
    }

private:
    void finish(HRESULT result) {
        if (FAILED(result)) release_view();
        if (Done done = std::exchange(done_, nullptr)) {
            done(FAILED(result) ? std::optional<std::string>(hresult_text(result)) : std::nullopt);
        }
    }

    void on_environment(HRESULT result, ICoreWebView2Environment* environment) {
        options_.reset();
        if (FAILED(result)) return finish(result);
        if (environment == nullptr) return finish(E_POINTER);
        environment_ = ComRef<ICoreWebView2Environment>::borrowed(environment);
        auto completed = make_handler<TAVI_WEBVIEW2_HANDLER(CreateCoreWebView2ControllerCompletedHandler)>(
            [weak = weak_from_this()](HRESULT result, ICoreWebView2Controller* controller) {
                if (auto self = weak.lock()) self->on_controller(result, controller);
                return S_OK;
            });
        const HRESULT asked = environment_->CreateCoreWebView2Controller(parent_, completed.get());
        if (FAILED(asked)) finish(asked);
    }

    void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
        if (FAILED(result)) return finish(result);
        if (controller == nullptr) return finish(E_POINTER);
        controller_ = ComRef<ICoreWebView2Controller>::borrowed(controller);
        const HRESULT set_up = set_up_view();
        if (FAILED(set_up)) return finish(set_up);
        add_scripts();
    }

    HRESULT set_up_view() {
        HRESULT result = controller_->get_CoreWebView2(view_.out());
        if (FAILED(result)) return result;
        if (!view_) return E_POINTER;
        if (auto controller2 = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
            result = controller2->put_DefaultBackgroundColor(background_);
            if (FAILED(result)) return result;
        }
        if (FAILED(result = apply_settings())) return result;
        if (FAILED(result = add_event_handlers())) return result;
        fit_to_parent();
        result = controller_->put_IsVisible(TRUE);
        if (FAILED(result)) return result;
        take_focus_from_parent();
        // Opened now, while the id is surely the browser's: the rebuild after its failure waits on it.
        UINT32 process_id = 0;
        browser_process_ = Handle(SUCCEEDED(view_->get_BrowserProcessId(&process_id)) && process_id != 0
                                      ? OpenProcess(SYNCHRONIZE, FALSE, process_id)
                                      : nullptr);
        return S_OK;
    }

    // The window was shown and took the keyboard focus before the view existed; its WM_SETFOCUS
    // is past, so the view takes the focus from it now.
    void take_focus_from_parent() {
        if (GetFocus() == parent_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }

    // Status bar, zoom control, pinch zoom, swipe navigation and developer tools off; the
    // browser's accelerator keys and general autofill on. A runtime too old for a later settings
    // interface keeps its defaults for what that interface holds.
    HRESULT apply_settings() {
        ComRef<ICoreWebView2Settings> settings;
        HRESULT result = view_->get_Settings(settings.out());
        if (FAILED(result)) return result;
        if (!settings) return E_POINTER;
        if (FAILED(result = settings->put_IsStatusBarEnabled(FALSE))) return result;
        if (FAILED(result = settings->put_AreDevToolsEnabled(FALSE))) return result;
        if (FAILED(result = settings->put_IsZoomControlEnabled(FALSE))) return result;
        if (auto v3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
            if (FAILED(result = v3->put_AreBrowserAcceleratorKeysEnabled(TRUE))) return result;
        }
        if (auto v4 = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
            if (FAILED(result = v4->put_IsGeneralAutofillEnabled(TRUE))) return result;
        }
        if (auto v5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
            if (FAILED(result = v5->put_IsPinchZoomEnabled(FALSE))) return result;
        }
        if (auto v6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
            if (FAILED(result = v6->put_IsSwipeNavigationEnabled(FALSE))) return result;
        }
        return S_OK;
    }

    // A handler of the SDK's interface `Interface` (IID `Iid`) calling `method` with the event's
    // arguments while this host lives.
    template <class Interface, const IID& Iid, class Args>
    ComRef<Interface> event_handler(void (Host::*method)(Args*)) {
        return make_handler<Interface, Iid>([weak = weak_from_this(), method](ICoreWebView2*, Args* args) {
            if (auto self = weak.lock(); self && args != nullptr) (self.get()->*method)(args);
            return S_OK;
        });
    }

    HRESULT add_event_handlers() {
        ICoreWebView2* view = view_.get();
        HRESULT result = view->add_WebMessageReceived(
            event_handler<TAVI_WEBVIEW2_HANDLER(WebMessageReceivedEventHandler)>(&Host::on_web_message).get(),
            &tokens_.message);
        if (SUCCEEDED(result)) {
            result = view->add_NewWindowRequested(
                event_handler<TAVI_WEBVIEW2_HANDLER(NewWindowRequestedEventHandler)>(&Host::on_new_window).get(),
                &tokens_.new_window);
        }
        if (SUCCEEDED(result)) {
            result = view->add_PermissionRequested(
                event_handler<TAVI_WEBVIEW2_HANDLER(PermissionRequestedEventHandler)>(&Host::on_permission).get(),
                &tokens_.permission);
        }
        if (SUCCEEDED(result)) {
            result = view->add_NavigationStarting(
                event_handler<TAVI_WEBVIEW2_HANDLER(NavigationStartingEventHandler)>(&Host::on_navigation_starting)
                    .get(),
                &tokens_.navigation_starting);
        }
        if (SUCCEEDED(result)) {
            result = view->add_ContentLoading(
                event_handler<TAVI_WEBVIEW2_HANDLER(ContentLoadingEventHandler)>(&Host::on_content_loading).get(),
                &tokens_.content_loading);
        }
        if (SUCCEEDED(result)) {
            result = view->add_NavigationCompleted(
                event_handler<TAVI_WEBVIEW2_HANDLER(NavigationCompletedEventHandler)>(&Host::on_navigation_completed)
                    .get(),
                &tokens_.navigation_completed);
        }
        if (SUCCEEDED(result)) {
            result = view->add_ProcessFailed(
                event_handler<TAVI_WEBVIEW2_HANDLER(ProcessFailedEventHandler)>(&Host::on_process_failed).get(),
                &tokens_.process_failed);
        }
        if (SUCCEEDED(result)) result = downloads_->attach(view);
        if (SUCCEEDED(result)) handlers_added_ = true;
        return result;
    }

    // Each script in order; the first content is loaded once the runtime confirmed them all, so
    // that they run in its first document. A completion may run inside the call: one that failed
    // has ended the build and released the view by the time the call returns.
    void add_scripts() {
        scripts_pending_ = scripts_.size();
        for (const auto& script : scripts_) {
            if (!done_ || !view_) return;
            auto completed = make_handler<TAVI_WEBVIEW2_HANDLER(AddScriptToExecuteOnDocumentCreatedCompletedHandler)>(
                [weak = weak_from_this()](HRESULT result, LPCWSTR) {
                    if (auto self = weak.lock()) self->on_script_added(result);
                    return S_OK;
                });
            const HRESULT result = view_->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), completed.get());
            if (FAILED(result)) return finish(result);
        }
        if (scripts_.empty()) load_content();
    }

    void on_script_added(HRESULT result) {
        if (!done_) return;  // an earlier failure ended the build
        if (FAILED(result)) return finish(result);
        if (--scripts_pending_ == 0) load_content();
    }

    // The first build loads the client's start content; a rebuild shows again what the old view
    // showed, as a navigation of the page's, or what the client asked for while there was no view.
    void load_content() {
        if (const auto* url = std::get_if<InitialUrl>(&content_)) {
            if (rebuilding_ && !content_from_client_) {
                view_->Navigate(to_wide(url->url).c_str());
            } else {
                load_url(url->url);
            }
        } else {
            load_html(std::get<InitialHtml>(content_).html);
        }
        content_from_client_ = false;
        finish(S_OK);
    }

    void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        TaskString body;
        if (FAILED(args->TryGetWebMessageAsString(body.out()))) return;  // not a string
        TaskString source;
        if (FAILED(args->get_Source(source.out()))) return;
        if (!on_message_) return;
        PostedMessage message;
        message.body = to_utf8(body.value());
        message.document_url = to_utf8(source.value());
        message.frame = FrameKind::TopLevel;
        message.source = own_html_.showing() ? DocumentSource::HtmlString : DocumentSource::Navigation;
        on_message_(message);
    }

    void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);  // no second window, whatever the handler does
        TaskString uri;
        if (FAILED(args->get_Uri(uri.out()))) return;
        if (on_new_window_) on_new_window_(to_utf8(uri.value()));
    }

    void on_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
        COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
        if (FAILED(args->get_PermissionKind(&kind))) return;
        if (kind == COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ &&
            clipboard_read_ == ClipboardRead::GrantAutomatically) {
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        }
    }

    void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
        BOOL redirected = FALSE;
        BOOL user_initiated = FALSE;
        UINT64 id = 0;
        TaskString uri;
        if (FAILED(args->get_IsRedirected(&redirected)) || FAILED(args->get_NavigationId(&id)) ||
            FAILED(args->get_Uri(uri.out()))) {
            return;
        }
        if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
        own_html_.navigation_starting(id, uri.value(), redirected != FALSE);
        navigation_addresses_.navigation_starting(id, uri.value());
        client_navigation_.navigation_starting(id, uri.value(), redirected != FALSE, user_initiated != FALSE);
    }

    void on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
        UINT64 id = 0;
        BOOL error_page = FALSE;
        if (FAILED(args->get_NavigationId(&id))) return;
        if (FAILED(args->get_IsErrorPage(&error_page))) error_page = TRUE;
        own_html_.content_loading(id, error_page != FALSE);
        unresponsive_logged_ = false;
        if (error_page || !view_) return;
        TaskString source;
        if (FAILED(view_->get_Source(source.out()))) return;
        const std::string address = to_utf8(source.value());
        // What a rebuilt view shows: the kit's HTML again, or this document's address.
        if (!own_html_.showing()) content_ = InitialUrl{address};
        if (on_navigation_committed_) {
            on_navigation_committed_(CommittedNavigation{
                .url = address,
                .started_by =
                    client_navigation_.started_by_client(id) ? NavigationStarter::Client : NavigationStarter::Page,
            });
        }
    }

    void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
        // WebView2 reports no frame of its own: the first completed navigation stands for it.
        if (on_first_frame_) std::exchange(on_first_frame_, {})();
        BOOL success = TRUE;
        UINT64 id = 0;
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        if (FAILED(args->get_NavigationId(&id))) return;
        const auto address = navigation_addresses_.completed(id);
        if (FAILED(args->get_IsSuccess(&success)) || success != FALSE || !address) return;
        if (FAILED(args->get_WebErrorStatus(&status))) return;
        const auto reason = unreachable_server_text(status);
        if (!reason || !on_navigation_failed_) return;
        on_navigation_failed_(
            FailedNavigation{.url = to_utf8(*address),
                             .error = *reason + " (WebView2 error " + std::to_string(static_cast<int>(status)) + ")"});
    }

    void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (FAILED(args->get_ProcessFailedKind(&kind))) return;
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
            log("webview process failed: " + process_failure_name(kind) + "; building the view again");
            start_rebuilds();  // from a later turn of the loop, outside this handler
        } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
            log("webview process failed: " + process_failure_name(kind) + "; loading the page again");
            reload();
        } else if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE || !unresponsive_logged_) {
            // An unresponsive renderer is reported again every few seconds: once per document.
            unresponsive_logged_ = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
            log("webview process failed: " + process_failure_name(kind));
        }
    }

    // The kit's own HTML document is loaded from its string again: reloading would not bring it back.
    void reload() {
        if (own_html_.showing()) {
            if (const auto* html = std::get_if<InitialHtml>(&content_)) return load_html(html->html);
        }
        if (view_) view_->Reload();
    }

    // The rebuilds after the browser process failed, or for content asked for while there is no
    // view; nothing when they are running already. They wait for the old browser process first.
    void start_rebuilds() {
        if (closed_ || done_ || rebuild_timer_) return;
        rebuild_attempt_ = 0;
        old_browser_wait_ = milliseconds{0};
        if (browser_process_) old_browser_ = std::move(browser_process_);
        start_rebuild_timer(milliseconds{0});
    }

    void start_rebuild_timer(milliseconds pause) {
        rebuild_timer_ = SetTimer(parent_, REBUILD_TIMER_ID, static_cast<UINT>(pause.count()), nullptr) != 0;
        if (!rebuild_timer_) log("webview rebuild failed: no timer: " + hresult_text(last_error_result()));
    }

    void stop_rebuild_timer() {
        if (rebuild_timer_) KillTimer(parent_, REBUILD_TIMER_ID);
        rebuild_timer_ = false;
    }

    void on_rebuild_timer() {
        stop_rebuild_timer();
        if (old_browser_ && WaitForSingleObject(old_browser_.get(), 0) == WAIT_TIMEOUT) {
            if (old_browser_wait_ < OLD_BROWSER_WAIT) {
                old_browser_wait_ += OLD_BROWSER_POLL;
                return start_rebuild_timer(OLD_BROWSER_POLL);
            }
            log("webview rebuild: the old browser process " + std::to_string(GetProcessId(old_browser_.get())) +
                " has not ended after " + std::to_string(OLD_BROWSER_WAIT.count() / 1000) + " s; building anyway");
        }
        old_browser_.reset();
        rebuild();
    }

    void rebuild() {
        if (done_) return;  // a build is still running
        release_view();
        own_html_.reset();
        client_navigation_.reset();
        navigation_addresses_.reset();
        rebuilding_ = true;
        ++rebuild_attempt_;
        build([weak = weak_from_this()](std::optional<std::string> error) {
            if (auto self = weak.lock(); self && error) self->on_rebuild_failed(*error);
        });
    }

    // Tried again after a pause that doubles, up to REBUILD_ATTEMPTS builds; then the address the
    // view was to show is reported as a failed navigation, so that the client shows its error
    // page in the view that loading it builds.
    void on_rebuild_failed(const std::string& error) {
        if (closed_) return;
        if (rebuild_attempt_ < REBUILD_ATTEMPTS) {
            const milliseconds pause = FIRST_REBUILD_PAUSE * (1 << (rebuild_attempt_ - 1));
            log("webview rebuild failed: " + error + "; trying again in " + std::to_string(pause.count()) + " ms");
            return start_rebuild_timer(pause);
        }
        log("webview rebuild failed: " + error + "; gave up after " + std::to_string(REBUILD_ATTEMPTS) + " tries");
        const auto* url = std::get_if<InitialUrl>(&content_);
        if (url == nullptr || !on_navigation_failed_) return;  // the kit's own HTML: nothing to report
        on_navigation_failed_(
            FailedNavigation{.url = url->url, .error = "the web view could not be built again: " + error});
    }

    void log(const std::string& line) const {
        if (log_) log_(line);
    }

    void fit_to_parent() {
        if (!controller_ || IsIconic(parent_)) return;
        RECT client{};
        if (GetClientRect(parent_, &client)) controller_->put_Bounds(client);
    }

    void release_view() {
        if (view_ && handlers_added_) {
            ICoreWebView2* view = view_.get();
            view->remove_WebMessageReceived(tokens_.message);
            view->remove_NewWindowRequested(tokens_.new_window);
            view->remove_PermissionRequested(tokens_.permission);
            view->remove_NavigationStarting(tokens_.navigation_starting);
            view->remove_ContentLoading(tokens_.content_loading);
            view->remove_NavigationCompleted(tokens_.navigation_completed);
            view->remove_ProcessFailed(tokens_.process_failed);
        }
        downloads_->detach();
        handlers_added_ = false;
        view_.reset();
        options_.reset();
        if (controller_) controller_->Close();
        controller_.reset();
        environment_.reset();
    }

    static LRESULT CALLBACK parent_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                             DWORD_PTR data) {
        auto* self = reinterpret_cast<Host*>(data);
        if (message == WM_TIMER && wparam == REBUILD_TIMER_ID) {
            self->on_rebuild_timer();
            return 0;
        }
        if (message == WM_TIMER && wparam == WebView2Downloads::PROGRESS_TIMER_ID) {
            self->downloads_->on_timer();
            return 0;
        }
        const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
        switch (message) {
            case WM_SIZE:
                // A minimised window keeps its view visible to the engine: a page in a voice chat
                // must not be throttled as a hidden one while it is out of sight.
                if (wparam != SIZE_MINIMIZED) self->fit_to_parent();
                break;
            case WM_MOVE:
                if (self->controller_) {
                    self->controller_->NotifyParentWindowPositionChanged();
                }
                break;
            case WM_SETFOCUS:
                if (self->controller_) self->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
                break;
            default: break;
        }
        return result;
    }

    struct Tokens {
        EventRegistrationToken message{}, new_window{}, permission{}, navigation_starting{}, content_loading{},
            navigation_completed{}, process_failed{};
    };

    const HWND parent_;
    const std::wstring profile_folder_;
    const std::wstring browser_arguments_;
    const std::wstring language_;
    std::vector<std::string> scripts_;  // the ipc script first
    MessageHandler on_message_;
    NewWindowHandler on_new_window_;
    ViewLogHandler log_;
    NavigationHandler on_navigation_committed_;
    NavigationFailureHandler on_navigation_failed_;
    FirstFrameHandler on_first_frame_;  // empty once called
    const COREWEBVIEW2_COLOR background_;
    const ClipboardRead clipboard_read_;
    InitialContent content_;  // what the view shows, for a rebuild
    const std::shared_ptr<WebView2Downloads> downloads_;

    Done done_;  // set while a build runs
    bool subclassed_ = false;
    size_t scripts_pending_ = 0;
    ComRef<ICoreWebView2EnvironmentOptions> options_;
    ComRef<ICoreWebView2Environment> environment_;
    ComRef<ICoreWebView2Controller> controller_;
    ComRef<ICoreWebView2> view_;
    Tokens tokens_;
    bool handlers_added_ = false;

    OwnHtmlDocument own_html_;
    ClientNavigation client_navigation_;
    NavigationAddresses navigation_addresses_;
    bool rebuilding_ = false;  // from the first rebuild after a failed browser process on
    bool content_from_client_ = false;  // content_ was asked for while there was no view
    bool closed_ = false;
    Handle browser_process_;  // the current view's, by the id it reported
    Handle old_browser_;      // the failed view's, while a rebuild waits for it to end
    milliseconds old_browser_wait_{0};
    bool rebuild_timer_ = false;
    int rebuild_attempt_ = 0;
    bool unresponsive_logged_ = false;
};

class WebView2View final : public WebView {
public:
    explicit WebView2View(std::shared_ptr<Host> host) : host_(std::move(host)) {}
    ~WebView2View() override { host_->close(); }

    void load_url(const std::string& url) override { host_->load_url(url); }
    void load_html(const std::string& html) override { host_->load_html(html); }
    void eval_script(const std::string& script) override { host_->eval_script(script); }

private:
    std::shared_ptr<Host> host_;
};

}  // namespace

Result<std::unique_ptr<WebView>> create_webview2_view(HWND parent, WebViewConfig config) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return failure(hresult_text(com));
    if (!IsWindow(parent)) return failure(hresult_text(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)));

    auto host = std::make_shared<Host>(parent, std::move(config));
    std::optional<std::optional<std::string>> outcome;
    host->build([&outcome](std::optional<std::string> error) { outcome = std::move(error); });
    while (!outcome) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));  // for the caller's own loop
            host->close();
            return failure(hresult_text(E_ABORT));
        }
        if (got == -1) {
            const HRESULT error = last_error_result();
            host->close();
            return failure(hresult_text(error));
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (*outcome) return failure(std::move(**outcome));
    return std::unique_ptr<WebView>(std::make_unique<WebView2View>(std::move(host)));
}

}  // namespace tavi::platform
