// A test stand-in for the browser runtime's loader DLL (WebView2Loader.dll), for tests under Wine,
// where no runtime exists. Built for the tests only; never installed or released.
//
// It exports CreateCoreWebView2EnvironmentWithOptions and serves an environment, controller(2),
// view, settings 1-6, the event arguments and a deferral, as vtables indexed by slot number
// (standin_abi.h, written apart from the client's declarations). Every slot not served logs an
// "unimplemented" line, so a client that calls a slot shifted by one shows in the log. It behaves
// like the runtime where a client can get it wrong:
//   - the calling thread's COM apartment: CO_E_NOTINITIALIZED without COM, RPC_E_CHANGED_MODE in
//     the multi-threaded apartment;
//   - completions, events of navigations and script results come later, from the message loop of
//     the thread that created the environment (a message-only window of the stand-in), never
//     inside the call that asked for them, so the client must pump messages;
//   - any call from another thread is refused with RPC_E_WRONG_THREAD (and logged);
//   - released objects are not freed: a later call through one is logged, not a crash.
//
// Environment variables:
//   WEBVIEW2_STANDIN_LOG      a file (Windows path) to append every line to
//   WEBVIEW2_STANDIN_CONTROL  127.0.0.1:<port> of the test's listener; connected at the first
//                             environment creation; lines out as in the log, commands in
//   WEBVIEW2_STANDIN_FAIL     <step>[@<n>][=<hresult in hex>]: that step fails, from its n-th
//                             time on (the first by default). Steps:
//                               environment_call  the loader call itself returns the error
//                                                 (default 0x80070002, no runtime installed)
//                               environment       the environment completion gets the error
//                                                 (default 0x80070002)
//                               controller        the controller completion gets the error
//                                                 (default 0x80070005, E_ACCESSDENIED: the profile
//                                                 folder cannot be written)
//   WEBVIEW2_STANDIN_REDIRECTS "<from> <to>[ <from> <to>]...": the server at address <from>
//                             answers with a redirect to <to> (as the redirect command); a
//                             navigation that reaches <from> goes on to <to>, hop by hop
//   WEBVIEW2_STANDIN_UNREACHABLE "<address>=<status>[ <address>=<status>]...": the server at
//                             <address> cannot be reached (as the unreachable command)
//   WEBVIEW2_STANDIN_HTML_URI "about:blank": the address NavigationStarting reports for the
//                             document of a NavigateToString (default: a data: address; runtimes
//                             differ). The document's own address is about:blank either way.
//
// The log: one JSON object per line, UTF-8.
//   {"call":NAME, ...}   the client called into the stand-in, with the call's arguments, e.g.
//                        {"call":"create_environment","browser_folder":null,"user_data_folder":"C:\\p"}
//                        {"call":"environment_options","additional_browser_arguments":"--a --b",
//                         "language":"ru-RU","target_compatible_browser_version":null,
//                         "allow_single_sign_on":false,"query_interface_ok":true}
//                        {"call":"create_controller","parent":<HWND as a number>}
//                        {"call":"put_bounds","left":0,"top":0,"right":800,"bottom":600}
//                        {"call":"put_default_background_color","a":255,"r":16,"g":18,"b":22}
//                        {"call":"put_setting","name":"IsStatusBarEnabled","value":false}
//                        {"call":"add_script","id":"1","script":"..."}
//                        {"call":"navigate","uri":"..."}  {"call":"navigate_to_string","html":"..."}
//                        {"call":"execute_script","script":"...","source":<current address>}
//                        {"call":"reload"}  {"call":"close"}  {"call":"move_focus","reason":0}
//                        {"call":"add_handler","event":"web_message_received"} (and remove_handler)
//                        {"call":"unimplemented","interface":"view","slot":30}
//                        {"call":"wrong_thread","method":"ExecuteScript"}
//                        {"call":"after_release","object":"controller","slot":6}
//   {"event":NAME, ...}  the stand-in called the client or finished a command, e.g.
//                        {"event":"environment_completed","result":0} (HRESULT as a signed number)
//                        {"event":"controller_completed","result":0}
//                        {"event":"navigation_starting","id":3,"uri":"...","redirected":false,
//                         "cancelled":false} (again, redirected, with the same id per redirect)
//                        {"event":"navigation_completed","id":3,"success":true,"status":0}
//                        {"event":"new_window_outcome","uri":"...","handled":true,"new_window_set":false}
//                        {"event":"permission_outcome","kind":6,"state":1,"deferred":false}
//                        {"event":"released","object":"view"}
//                        {"event":"done","command":VERB}  {"event":"refused","command":VERB,"why":"..."}
//
// Commands: one line each, UTF-8, on the control connection; run on the client's UI thread in
// order; each answered with "done" once the client's handlers have run, or "refused". In <text>,
// "\n" stands for a line feed and "\\" for a backslash.
//   message <source|-> <text>       the top-level document posts the string <text>; "-" for the
//                                   current document's address as the source
//   message_json <source|-> <json>  the document posts a value that is not a string
//   new_window <uri>                the page asks for a new window
//   permission <kind> <uri>         the page asks for a permission (COREWEBVIEW2_PERMISSION_KIND)
//   navigate <uri>                  the page navigates itself to a new document (by script: not
//                                   user initiated); redirected as any navigation
//   redirect <from> <to>            from now on the server at <from> redirects to <to>; a
//                                   navigation of the client's or the page's to <from> raises
//                                   NavigationStarting again, IsRedirected, same id, for <to>
//   unreachable <address> <status>  from now on a navigation that reaches <address> fails as the
//                                   runtime fails it: its error page loads (ContentLoading with
//                                   IsErrorPage), then NavigationCompleted with IsSuccess FALSE and
//                                   the COREWEBVIEW2_WEB_ERROR_STATUS <status>; 0 makes it
//                                   reachable again
//   process_failed <kind>           a process fails (COREWEBVIEW2_PROCESS_FAILED_KIND); kind 0
//                                   (browser process) also closes the view and its environment
//   ping                            nothing; answered when every earlier command has run
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "standin_abi.h"

namespace standin {
namespace {

// ------------------------------------------------------------------------------------ text

std::string to_utf8(const wchar_t* text) {
    if (text == nullptr) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring to_wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

std::string json(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            wsprintfA(escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
std::string json(const wchar_t* text) { return text == nullptr ? "null" : json(to_utf8(text)); }
std::string json(const std::wstring& text) { return json(text.c_str()); }
std::string json(bool value) { return value ? "true" : "false"; }
std::string json(long long value) { return std::to_string(value); }
std::string json(int value) { return std::to_string(value); }

// A string the client frees with CoTaskMemFree.
wchar_t* task_string(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// "\n" and "\\" of a command's text.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// ------------------------------------------------------------------------------------ the log

std::mutex g_log_mutex;
HANDLE g_log_file = INVALID_HANDLE_VALUE;
SOCKET g_control = INVALID_SOCKET;

void write_line(const std::string& body) {
    const std::string line = "{" + body + "}\n";
    std::lock_guard lock(g_log_mutex);
    if (g_log_file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(g_log_file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    if (g_control != INVALID_SOCKET) send(g_control, line.data(), static_cast<int>(line.size()), 0);
}

// `fields`: more "name":value pairs, already JSON.
void log_call(const std::string& name, const std::string& fields = "") {
    write_line("\"call\":" + json(name) + (fields.empty() ? "" : "," + fields));
}
void log_event(const std::string& name, const std::string& fields = "") {
    write_line("\"event\":" + json(name) + (fields.empty() ? "" : "," + fields));
}

// ------------------------------------------------------------------------------------ the UI thread

DWORD g_ui_thread = 0;
HWND g_pump = nullptr;
std::mutex g_queue_mutex;
std::deque<std::function<void()>> g_queue;
constexpr UINT WM_STANDIN_RUN = WM_APP + 0x57;

// Runs `work` later on the UI thread, from its message loop.
void later(std::function<void()> work) {
    {
        std::lock_guard lock(g_queue_mutex);
        g_queue.push_back(std::move(work));
    }
    PostMessageW(g_pump, WM_STANDIN_RUN, 0, 0);
}

LRESULT CALLBACK pump_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_STANDIN_RUN) return DefWindowProcW(window, message, wparam, lparam);
    std::function<void()> work;
    {
        std::lock_guard lock(g_queue_mutex);
        if (g_queue.empty()) return 0;
        work = std::move(g_queue.front());
        g_queue.pop_front();
    }
    work();
    return 0;
}

// False, logged, for a call from any thread but the UI thread.
bool on_ui_thread(const char* method) {
    if (GetCurrentThreadId() == g_ui_thread) return true;
    log_call("wrong_thread", "\"method\":" + json(std::string(method)));
    return false;
}

// ------------------------------------------------------------------------------------ objects

using Vtable = std::vector<void*>;

struct Object {
    const void* const* vtable;
    LONG references = 1;
    const char* type_name;
    std::vector<GUID> iids;  // answered by QueryInterface besides IUnknown
    const Vtable* full_vtable = nullptr;
};

template <class F> void* as_slot(F function) { return reinterpret_cast<void*>(function); }

const char* const KINDS[] = {"environment", "controller", "view", "settings", "message_args", "new_window_args",
                             "permission_args", "deferral", "navigation_starting_args",
                             "navigation_completed_args", "source_changed_args", "content_loading_args",
                             "process_failed_args"};

template <int Kind, int Slot> HRESULT STDMETHODCALLTYPE unimplemented(Object*) {
    log_call("unimplemented", "\"interface\":" + json(std::string(KINDS[Kind])) + ",\"slot\":" + json(Slot));
    return E_NOTIMPL;
}
template <int Slot> HRESULT STDMETHODCALLTYPE after_release(Object* self) {
    log_call("after_release", "\"object\":" + json(std::string(self->type_name)) + ",\"slot\":" + json(Slot));
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE query_interface(Object* self, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    bool known = IsEqualGUID(iid, IID_IUnknown);
    for (const GUID& answered : self->iids) known = known || IsEqualGUID(iid, answered);
    if (!known) return E_NOINTERFACE;
    InterlockedIncrement(&self->references);
    *out = self;
    return S_OK;
}
ULONG STDMETHODCALLTYPE add_ref(Object* self) { return InterlockedIncrement(&self->references); }

template <size_t... Slots> Vtable released_table(std::index_sequence<Slots...>) {
    return {as_slot(&after_release<Slots>)...};
}
const Vtable RELEASED = released_table(std::make_index_sequence<64>{});

ULONG STDMETHODCALLTYPE release(Object* self) {
    const LONG left = InterlockedDecrement(&self->references);
    if (left == 0) {
        log_event("released", "\"object\":" + json(std::string(self->type_name)));
        self->vtable = RELEASED.data();
    }
    return static_cast<ULONG>(left);
}

template <int Kind, size_t... Slots> Vtable stub_table(std::index_sequence<Slots...>) {
    return {as_slot(&unimplemented<Kind, Slots>)...};
}
// A vtable of Size slots: IUnknown, the given slots, a logging stub in every other.
template <int Kind, size_t Size> Vtable make_table(std::initializer_list<std::pair<int, void*>> slots) {
    Vtable table = stub_table<Kind>(std::make_index_sequence<Size>{});
    table[0] = as_slot(query_interface);
    table[1] = as_slot(add_ref);
    table[2] = as_slot(release);
    for (const auto& [index, method] : slots) table[index] = method;
    return table;
}

template <class T> T* make_object(const Vtable& table, int kind, std::initializer_list<GUID> iids) {
    auto* object = new T{};
    object->vtable = table.data();
    object->type_name = KINDS[kind];
    object->iids = iids;
    return object;
}

IUnknown* as_unknown(Object* object) { return reinterpret_cast<IUnknown*>(object); }

// Slot `Slot` of the client's object.
template <int Slot, class... Args> HRESULT call_client(IUnknown* object, Args... args) {
    using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
    return reinterpret_cast<Method>((*reinterpret_cast<void***>(object))[Slot])(object, args...);
}

struct Token {
    int64_t value;
};

// The handlers added for one event, each with its token.
struct HandlerList {
    const char* event;
    std::vector<std::pair<int64_t, IUnknown*>> entries;

    HRESULT add(IUnknown* handler, Token* token) {
        if (handler == nullptr || token == nullptr) return E_POINTER;
        static int64_t next_token = 1;
        handler->AddRef();
        entries.emplace_back(next_token, handler);
        token->value = next_token++;
        log_call("add_handler", "\"event\":" + json(std::string(event)));
        return S_OK;
    }
    HRESULT remove(Token token) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first != token.value) continue;
            it->second->Release();
            entries.erase(it);
            log_call("remove_handler", "\"event\":" + json(std::string(event)));
            break;
        }
        return S_OK;
    }
    // Each handler's Invoke(sender, args), on a copy: a handler may remove itself.
    void raise(Object* sender, Object* args) const {
        const auto copy = entries;
        for (const auto& entry : copy) call_client<slot::invoke>(entry.second, as_unknown(sender), as_unknown(args));
    }
    void clear() {
        for (auto& entry : entries) entry.second->Release();
        entries.clear();
    }
};

// The code a step fails with, or S_OK: WEBVIEW2_STANDIN_FAIL=<step>[@<from>][=<hresult>] fails
// the step from its <from>th time on (the first by default). Called once each time a step runs.
HRESULT failure_for(const std::string& step, HRESULT fallback) {
    static std::map<std::string, int> times;
    const int time = ++times[step];
    const char* setting = std::getenv("WEBVIEW2_STANDIN_FAIL");
    if (setting == nullptr) return S_OK;
    const std::string text = setting;
    const size_t equals = text.find('=');
    const size_t at = text.find('@');
    if (text.substr(0, std::min(at, equals)) != step) return S_OK;
    const int from = at < equals ? std::atoi(text.c_str() + at + 1) : 1;
    if (time < from) return S_OK;
    if (equals == std::string::npos) return fallback;
    return static_cast<HRESULT>(std::strtoul(text.c_str() + equals + 1, nullptr, 16));
}

enum KindIndex {
    ENVIRONMENT, CONTROLLER, VIEW, SETTINGS, MESSAGE_ARGS, NEW_WINDOW_ARGS, PERMISSION_ARGS, DEFERRAL,
    STARTING_ARGS, COMPLETED_ARGS, SOURCE_CHANGED_ARGS, CONTENT_LOADING_ARGS, PROCESS_FAILED_ARGS
};

// ------------------------------------------------------------------------------------ settings

struct Setting {
    int getter;
    const char* name;
    BOOL initial;  // the runtime's default
};
constexpr Setting SETTINGS_LIST[] = {
    {3, "IsScriptEnabled", TRUE}, {5, "IsWebMessageEnabled", TRUE}, {7, "AreDefaultScriptDialogsEnabled", TRUE},
    {9, "IsStatusBarEnabled", TRUE}, {11, "AreDevToolsEnabled", TRUE}, {13, "AreDefaultContextMenusEnabled", TRUE},
    {15, "AreHostObjectsAllowed", TRUE}, {17, "IsZoomControlEnabled", TRUE}, {19, "IsBuiltInErrorPageEnabled", TRUE},
    {23, "AreBrowserAcceleratorKeysEnabled", TRUE}, {25, "IsPasswordAutosaveEnabled", FALSE},
    {27, "IsGeneralAutofillEnabled", TRUE}, {29, "IsPinchZoomEnabled", TRUE}, {31, "IsSwipeNavigationEnabled", TRUE}};

struct Settings : Object {
    BOOL values[slot::settings_size] = {};
    std::wstring user_agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) StandIn/1.0";
};

constexpr const char* setting_name(int getter) {
    for (const Setting& setting : SETTINGS_LIST)
        if (setting.getter == getter) return setting.name;
    return "?";
}

template <int Getter> HRESULT STDMETHODCALLTYPE get_setting(Settings* self, BOOL* value) {
    if (!on_ui_thread(setting_name(Getter))) return RPC_E_WRONG_THREAD;
    if (value == nullptr) return E_POINTER;
    *value = self->values[Getter];
    return S_OK;
}
template <int Getter> HRESULT STDMETHODCALLTYPE put_setting(Settings* self, BOOL value) {
    if (!on_ui_thread(setting_name(Getter))) return RPC_E_WRONG_THREAD;
    self->values[Getter] = value;
    log_call("put_setting", "\"name\":" + json(std::string(setting_name(Getter))) + ",\"value\":" + json(value != 0));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE get_user_agent(Settings* self, wchar_t** value) {
    if (value == nullptr) return E_POINTER;
    *value = task_string(self->user_agent);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE put_user_agent(Settings* self, const wchar_t* value) {
    if (!on_ui_thread("UserAgent")) return RPC_E_WRONG_THREAD;
    self->user_agent = value != nullptr ? value : L"";
    log_call("put_setting", "\"name\":\"UserAgent\",\"value\":" + json(value));
    return S_OK;
}

template <int... Getters> void add_setting_slots(Vtable& table, std::integer_sequence<int, Getters...>) {
    ((table[Getters] = as_slot(&get_setting<Getters>), table[Getters + 1] = as_slot(&put_setting<Getters>)), ...);
}
const Vtable SETTINGS_TABLE = [] {
    Vtable table = make_table<SETTINGS, slot::settings_size>(
        {{slot::settings_user_agent_get, as_slot(get_user_agent)}, {slot::settings_user_agent_put, as_slot(put_user_agent)}});
    add_setting_slots(table, std::integer_sequence<int, 3, 5, 7, 9, 11, 13, 15, 17, 19, 23, 25, 27, 29, 31>{});
    return table;
}();

Settings* make_settings() {
    auto* settings = make_object<Settings>(SETTINGS_TABLE, SETTINGS,
                                           {iid::settings1, iid::settings2, iid::settings3, iid::settings4,
                                            iid::settings5, iid::settings6});
    for (const Setting& setting : SETTINGS_LIST) settings->values[setting.getter] = setting.initial;
    return settings;
}

// ------------------------------------------------------------------------------------ event arguments

struct MessageArgs : Object {
    std::wstring source, as_json, as_string;
    bool is_string = true;
};
HRESULT STDMETHODCALLTYPE message_source(MessageArgs* self, wchar_t** out) {
    *out = task_string(self->source);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE message_json(MessageArgs* self, wchar_t** out) {
    *out = task_string(self->as_json);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE message_string(MessageArgs* self, wchar_t** out) {
    if (!self->is_string) {
        *out = nullptr;
        return E_INVALIDARG;
    }
    *out = task_string(self->as_string);
    return S_OK;
}
const Vtable MESSAGE_TABLE = make_table<MESSAGE_ARGS, slot::message_size>(
    {{slot::message_get_source, as_slot(message_source)}, {slot::message_get_json, as_slot(message_json)},
     {slot::message_get_string, as_slot(message_string)}});

struct NewWindowArgs : Object {
    std::wstring uri;
    BOOL handled = FALSE;
    bool new_window_set = false;
};
HRESULT STDMETHODCALLTYPE new_window_uri(NewWindowArgs* self, wchar_t** out) {
    *out = task_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_new_window(NewWindowArgs* self, IUnknown* view) {
    self->new_window_set = view != nullptr;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_get_new_window(NewWindowArgs*, IUnknown** out) {
    *out = nullptr;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_handled(NewWindowArgs* self, BOOL value) {
    self->handled = value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_get_handled(NewWindowArgs* self, BOOL* out) {
    *out = self->handled;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_user_initiated(NewWindowArgs*, BOOL* out) {
    *out = TRUE;
    return S_OK;
}
const Vtable NEW_WINDOW_TABLE = make_table<NEW_WINDOW_ARGS, slot::new_window_size>(
    {{slot::new_window_get_uri, as_slot(new_window_uri)},
     {slot::new_window_put_new_window, as_slot(new_window_put_new_window)},
     {slot::new_window_get_new_window, as_slot(new_window_get_new_window)},
     {slot::new_window_put_handled, as_slot(new_window_put_handled)},
     {slot::new_window_get_handled, as_slot(new_window_get_handled)},
     {slot::new_window_get_user_initiated, as_slot(new_window_user_initiated)}});

struct PermissionArgs : Object {
    std::wstring uri;
    int kind = 0;
    int state = 0;
    bool deferred = false;
};
HRESULT STDMETHODCALLTYPE deferral_complete(Object*) {
    log_call("deferral_complete");
    return S_OK;
}
const Vtable DEFERRAL_TABLE = make_table<DEFERRAL, slot::deferral_size>({{slot::deferral_complete, as_slot(deferral_complete)}});

HRESULT STDMETHODCALLTYPE permission_uri(PermissionArgs* self, wchar_t** out) {
    *out = task_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_kind(PermissionArgs* self, int* out) {
    *out = self->kind;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_user_initiated(PermissionArgs*, BOOL* out) {
    *out = TRUE;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_get_state(PermissionArgs* self, int* out) {
    *out = self->state;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_put_state(PermissionArgs* self, int value) {
    if (value < 0 || value > 2) return E_INVALIDARG;
    self->state = value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_deferral(PermissionArgs* self, Object** out) {
    self->deferred = true;
    *out = make_object<Object>(DEFERRAL_TABLE, DEFERRAL, {iid::deferral});
    return S_OK;
}
const Vtable PERMISSION_TABLE = make_table<PERMISSION_ARGS, slot::permission_size>(
    {{slot::permission_get_uri, as_slot(permission_uri)}, {slot::permission_get_kind, as_slot(permission_kind)},
     {slot::permission_get_user_initiated, as_slot(permission_user_initiated)},
     {slot::permission_get_state, as_slot(permission_get_state)},
     {slot::permission_put_state, as_slot(permission_put_state)},
     {slot::permission_get_deferral, as_slot(permission_deferral)}});

struct StartingArgs : Object {
    std::wstring uri;
    UINT64 id = 0;
    BOOL user_initiated = TRUE;
    BOOL redirected = FALSE;
    BOOL cancel = FALSE;
};
HRESULT STDMETHODCALLTYPE starting_uri(StartingArgs* self, wchar_t** out) {
    *out = task_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_user_initiated(StartingArgs* self, BOOL* out) {
    *out = self->user_initiated;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_redirected(StartingArgs* self, BOOL* out) {
    *out = self->redirected;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_get_cancel(StartingArgs* self, BOOL* out) {
    *out = self->cancel;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_put_cancel(StartingArgs* self, BOOL value) {
    self->cancel = value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_id(StartingArgs* self, UINT64* out) {
    *out = self->id;
    return S_OK;
}
const Vtable STARTING_TABLE = make_table<STARTING_ARGS, slot::starting_size>(
    {{slot::starting_get_uri, as_slot(starting_uri)}, {slot::starting_get_user_initiated, as_slot(starting_user_initiated)},
     {slot::starting_get_redirected, as_slot(starting_redirected)},
     {slot::starting_get_cancel, as_slot(starting_get_cancel)}, {slot::starting_put_cancel, as_slot(starting_put_cancel)},
     {slot::starting_get_id, as_slot(starting_id)}});

struct CompletedArgs : Object {
    BOOL success = TRUE;
    int status = 0;
    UINT64 id = 0;
};
HRESULT STDMETHODCALLTYPE completed_success(CompletedArgs* self, BOOL* out) {
    *out = self->success;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_status(CompletedArgs* self, int* out) {
    *out = self->status;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_id(CompletedArgs* self, UINT64* out) {
    *out = self->id;
    return S_OK;
}
const Vtable COMPLETED_TABLE = make_table<COMPLETED_ARGS, slot::completed_size>(
    {{slot::completed_get_success, as_slot(completed_success)}, {slot::completed_get_status, as_slot(completed_status)},
     {slot::completed_get_id, as_slot(completed_id)}});

struct SourceChangedArgs : Object {};
HRESULT STDMETHODCALLTYPE source_changed_new_document(SourceChangedArgs*, BOOL* out) {
    *out = TRUE;
    return S_OK;
}
const Vtable SOURCE_CHANGED_TABLE = make_table<SOURCE_CHANGED_ARGS, slot::source_changed_size>(
    {{slot::source_changed_get_new_document, as_slot(source_changed_new_document)}});

struct ContentLoadingArgs : Object {
    UINT64 id = 0;
    BOOL error_page = FALSE;
};
HRESULT STDMETHODCALLTYPE content_loading_error_page(ContentLoadingArgs* self, BOOL* out) {
    *out = self->error_page;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE content_loading_id(ContentLoadingArgs* self, UINT64* out) {
    *out = self->id;
    return S_OK;
}
const Vtable CONTENT_LOADING_TABLE = make_table<CONTENT_LOADING_ARGS, slot::content_loading_size>(
    {{slot::content_loading_get_error_page, as_slot(content_loading_error_page)},
     {slot::content_loading_get_id, as_slot(content_loading_id)}});

struct ProcessFailedArgs : Object {
    int kind = 0;
};
HRESULT STDMETHODCALLTYPE process_failed_kind(ProcessFailedArgs* self, int* out) {
    *out = self->kind;
    return S_OK;
}
const Vtable PROCESS_FAILED_TABLE = make_table<PROCESS_FAILED_ARGS, slot::process_failed_size>(
    {{slot::process_failed_get_kind, as_slot(process_failed_kind)}});

// ------------------------------------------------------------------------------------ the view

struct Environment : Object {
    bool closed = false;
};

struct View : Object {
    Settings* settings = make_settings();
    Environment* environment = nullptr;
    std::wstring source = L"about:blank";
    bool closed = false;
    int next_script = 1;
    HandlerList navigation_starting{"navigation_starting", {}};
    HandlerList content_loading{"content_loading", {}};
    HandlerList source_changed{"source_changed", {}};
    HandlerList history_changed{"history_changed", {}};
    HandlerList navigation_completed{"navigation_completed", {}};
    HandlerList permission_requested{"permission_requested", {}};
    HandlerList process_failed{"process_failed", {}};
    HandlerList web_message_received{"web_message_received", {}};
    HandlerList new_window_requested{"new_window_requested", {}};

    void drop_handlers() {
        for (HandlerList* list : {&navigation_starting, &content_loading, &source_changed, &history_changed,
                                  &navigation_completed, &permission_requested, &process_failed,
                                  &web_message_received, &new_window_requested})
            list->clear();
    }
};
View* g_view = nullptr;  // the newest view: the one the commands play
UINT64 g_last_navigation = 0;

// A call on a closed view or controller.
const HRESULT CLOSED = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Where the servers redirect: address -> address, from WEBVIEW2_STANDIN_REDIRECTS and the
// redirect command. A navigation to an address listed here is redirected, hop by hop.
std::map<std::wstring, std::wstring>& redirects() {
    static std::map<std::wstring, std::wstring> table = [] {
        std::map<std::wstring, std::wstring> rules;
        const char* setting = std::getenv("WEBVIEW2_STANDIN_REDIRECTS");
        std::wstring text = setting != nullptr ? to_wide(setting) : L"";
        size_t at = 0;
        auto word = [&text, &at] {
            while (at < text.size() && text[at] == L' ') ++at;
            const size_t from = at;
            while (at < text.size() && text[at] != L' ') ++at;
            return text.substr(from, at - from);
        };
        for (std::wstring from = word(), to = word(); !from.empty() && !to.empty(); from = word(), to = word()) {
            rules[from] = to;
        }
        return rules;
    }();
    return table;
}
// The servers that cannot be reached: address -> COREWEBVIEW2_WEB_ERROR_STATUS, from
// WEBVIEW2_STANDIN_UNREACHABLE and the unreachable command.
std::map<std::wstring, int>& unreachable() {
    static std::map<std::wstring, int> table = [] {
        std::map<std::wstring, int> servers;
        const char* setting = std::getenv("WEBVIEW2_STANDIN_UNREACHABLE");
        const std::wstring text = setting != nullptr ? to_wide(setting) : L"";
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(L' ', at);
            if (end == std::wstring::npos) end = text.size();
            const std::wstring entry = text.substr(at, end - at);
            const size_t equals = entry.rfind(L'=');
            if (equals != std::wstring::npos) servers[entry.substr(0, equals)] = std::wcstol(entry.c_str() + equals + 1, nullptr, 10);
            at = end + 1;
        }
        return servers;
    }();
    return table;
}

constexpr int MAX_REDIRECTS = 20;  // a redirect loop ends as the runtime ends one: it gives up

// Raises NavigationStarting; true when the client cancelled the navigation.
bool raise_starting(View* view, UINT64 id, const std::wstring& uri, bool user_initiated, bool redirected) {
    auto* starting = make_object<StartingArgs>(STARTING_TABLE, STARTING_ARGS, {iid::navigation_starting_args});
    starting->uri = uri;
    starting->id = id;
    starting->user_initiated = user_initiated;
    starting->redirected = redirected;
    view->navigation_starting.raise(view, starting);
    const bool cancelled = starting->cancel != FALSE;
    log_event("navigation_starting", "\"id\":" + json(static_cast<long long>(id)) + ",\"uri\":" + json(uri) +
                                         ",\"redirected\":" + json(redirected) + ",\"cancelled\":" + json(cancelled));
    release(starting);
    return cancelled;
}

// The events of a navigation to a new document, as the runtime raises them: NavigationStarting
// once more with IsRedirected and the same id for each redirect (the document is then the last
// redirect's), then SourceChanged, ContentLoading and NavigationCompleted.
void run_navigation(View* view, const std::wstring& starting_uri, const std::wstring& document_uri,
                    bool user_initiated) {
    if (view->closed) return;
    const UINT64 id = ++g_last_navigation;
    bool cancelled = raise_starting(view, id, starting_uri, user_initiated, false);
    std::wstring document = document_uri;
    for (int hop = 0; !cancelled && starting_uri == document_uri && hop < MAX_REDIRECTS; ++hop) {
        const auto rule = redirects().find(document);
        if (rule == redirects().end()) break;
        document = rule->second;
        cancelled = raise_starting(view, id, document, user_initiated, true);
    }

    auto* completed = make_object<CompletedArgs>(COMPLETED_TABLE, COMPLETED_ARGS, {iid::navigation_completed_args});
    completed->id = id;
    if (cancelled) {
        completed->success = FALSE;
        completed->status = WEB_ERROR_OPERATION_CANCELED;
    } else {
        const auto server = unreachable().find(document);
        const int failure = server == unreachable().end() ? 0 : server->second;
        view->source = document;
        auto* changed = make_object<SourceChangedArgs>(SOURCE_CHANGED_TABLE, SOURCE_CHANGED_ARGS, {iid::source_changed_args});
        view->source_changed.raise(view, changed);
        release(changed);
        auto* loading = make_object<ContentLoadingArgs>(CONTENT_LOADING_TABLE, CONTENT_LOADING_ARGS, {iid::content_loading_args});
        loading->id = id;
        loading->error_page = failure != 0;  // the runtime's own error page
        view->content_loading.raise(view, loading);
        release(loading);
        if (failure != 0) {
            completed->success = FALSE;
            completed->status = failure;
        }
    }
    view->navigation_completed.raise(view, completed);
    log_event("navigation_completed", "\"id\":" + json(static_cast<long long>(id)) + ",\"success\":" +
                                          json(completed->success != FALSE) + ",\"status\":" + json(completed->status));
    release(completed);
}

// What NavigationStarting reports for the document of a NavigateToString.
std::wstring html_starting_address() {
    const char* setting = std::getenv("WEBVIEW2_STANDIN_HTML_URI");
    return setting != nullptr ? to_wide(setting) : L"data:text/html;charset=utf-8;base64,PHA+PC9wPg==";
}

#define GUARD(view, method)                                  \
    do {                                                     \
        if (!on_ui_thread(method)) return RPC_E_WRONG_THREAD; \
        if ((view)->closed) return CLOSED;                   \
    } while (false)

HRESULT STDMETHODCALLTYPE view_get_settings(View* self, Settings** out) {
    GUARD(self, "get_Settings");
    if (out == nullptr) return E_POINTER;
    add_ref(self->settings);
    *out = self->settings;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_get_source(View* self, wchar_t** out) {
    GUARD(self, "get_Source");
    if (out == nullptr) return E_POINTER;
    *out = task_string(self->source);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_navigate(View* self, const wchar_t* uri) {
    GUARD(self, "Navigate");
    if (uri == nullptr || *uri == L'\0') return E_INVALIDARG;
    log_call("navigate", "\"uri\":" + json(uri));
    const std::wstring address = uri;
    add_ref(self);
    later([self, address] {
        run_navigation(self, address, address, true);
        release(self);
    });
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_navigate_to_string(View* self, const wchar_t* html) {
    GUARD(self, "NavigateToString");
    if (html == nullptr || std::wcslen(html) * sizeof(wchar_t) > 2 * 1024 * 1024) return E_INVALIDARG;
    log_call("navigate_to_string", "\"html\":" + json(html));
    add_ref(self);
    later([self] {
        run_navigation(self, html_starting_address(), L"about:blank", true);
        release(self);
    });
    return S_OK;
}

#define HANDLER_SLOTS(list)                                                                  \
    HRESULT STDMETHODCALLTYPE view_add_##list(View* self, IUnknown* handler, Token* token) { \
        GUARD(self, "add_" #list);                                                           \
        return self->list.add(handler, token);                                               \
    }                                                                                        \
    HRESULT STDMETHODCALLTYPE view_remove_##list(View* self, Token token) {                  \
        if (!on_ui_thread("remove_" #list)) return RPC_E_WRONG_THREAD;                       \
        return self->list.remove(token);                                                     \
    }
HANDLER_SLOTS(navigation_starting)
HANDLER_SLOTS(content_loading)
HANDLER_SLOTS(source_changed)
HANDLER_SLOTS(history_changed)
HANDLER_SLOTS(navigation_completed)
HANDLER_SLOTS(permission_requested)
HANDLER_SLOTS(process_failed)
HANDLER_SLOTS(web_message_received)
HANDLER_SLOTS(new_window_requested)
#undef HANDLER_SLOTS

HRESULT STDMETHODCALLTYPE view_add_script(View* self, const wchar_t* script, IUnknown* handler) {
    GUARD(self, "AddScriptToExecuteOnDocumentCreated");
    if (script == nullptr) return E_INVALIDARG;
    const std::wstring id = std::to_wstring(self->next_script++);
    log_call("add_script", "\"id\":" + json(id) + ",\"script\":" + json(script));
    if (handler != nullptr) {
        handler->AddRef();
        later([handler, id] {
            call_client<slot::invoke>(handler, S_OK, id.c_str());
            handler->Release();
        });
    }
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_remove_script(View* self, const wchar_t* id) {
    GUARD(self, "RemoveScriptToExecuteOnDocumentCreated");
    log_call("remove_script", "\"id\":" + json(id));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_execute_script(View* self, const wchar_t* script, IUnknown* handler) {
    GUARD(self, "ExecuteScript");
    if (script == nullptr) return E_INVALIDARG;
    log_call("execute_script", "\"script\":" + json(script) + ",\"source\":" + json(self->source));
    if (handler != nullptr) {
        handler->AddRef();
        later([handler] {
            call_client<slot::invoke>(handler, S_OK, L"null");
            handler->Release();
        });
    }
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_reload(View* self) {
    GUARD(self, "Reload");
    log_call("reload");
    add_ref(self);
    later([self] {
        run_navigation(self, self->source, self->source, false);
        release(self);
    });
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_post_json(View* self, const wchar_t* value) {
    GUARD(self, "PostWebMessageAsJson");
    log_call("post_web_message_as_json", "\"json\":" + json(value));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_post_string(View* self, const wchar_t* value) {
    GUARD(self, "PostWebMessageAsString");
    log_call("post_web_message_as_string", "\"text\":" + json(value));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_browser_process_id(View* self, UINT32* out) {
    GUARD(self, "get_BrowserProcessId");
    *out = GetCurrentProcessId();
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_stop(View* self) {
    GUARD(self, "Stop");
    log_call("stop");
    return S_OK;
}

const Vtable VIEW_TABLE = make_table<VIEW, slot::view_size>({
    {slot::view_get_settings, as_slot(view_get_settings)},
    {slot::view_get_source, as_slot(view_get_source)},
    {slot::view_navigate, as_slot(view_navigate)},
    {slot::view_navigate_to_string, as_slot(view_navigate_to_string)},
    {slot::view_add_navigation_starting, as_slot(view_add_navigation_starting)},
    {slot::view_remove_navigation_starting, as_slot(view_remove_navigation_starting)},
    {slot::view_add_content_loading, as_slot(view_add_content_loading)},
    {slot::view_remove_content_loading, as_slot(view_remove_content_loading)},
    {slot::view_add_source_changed, as_slot(view_add_source_changed)},
    {slot::view_remove_source_changed, as_slot(view_remove_source_changed)},
    {slot::view_add_history_changed, as_slot(view_add_history_changed)},
    {slot::view_remove_history_changed, as_slot(view_remove_history_changed)},
    {slot::view_add_navigation_completed, as_slot(view_add_navigation_completed)},
    {slot::view_remove_navigation_completed, as_slot(view_remove_navigation_completed)},
    {slot::view_add_permission, as_slot(view_add_permission_requested)},
    {slot::view_remove_permission, as_slot(view_remove_permission_requested)},
    {slot::view_add_process_failed, as_slot(view_add_process_failed)},
    {slot::view_remove_process_failed, as_slot(view_remove_process_failed)},
    {slot::view_add_script, as_slot(view_add_script)},
    {slot::view_remove_script, as_slot(view_remove_script)},
    {slot::view_execute_script, as_slot(view_execute_script)},
    {slot::view_reload, as_slot(view_reload)},
    {slot::view_post_json, as_slot(view_post_json)},
    {slot::view_post_string, as_slot(view_post_string)},
    {slot::view_add_message, as_slot(view_add_web_message_received)},
    {slot::view_remove_message, as_slot(view_remove_web_message_received)},
    {slot::view_browser_process_id, as_slot(view_browser_process_id)},
    {slot::view_stop, as_slot(view_stop)},
    {slot::view_add_new_window, as_slot(view_add_new_window_requested)},
    {slot::view_remove_new_window, as_slot(view_remove_new_window_requested)},
});

// ------------------------------------------------------------------------------------ the controller

struct Colour {
    BYTE a, r, g, b;
};

// Stands for the browser's window: a child of the client's window painted in the background colour.
struct Controller : Object {
    HWND parent = nullptr;
    HWND child = nullptr;
    RECT bounds{};
    BOOL visible = TRUE;
    double zoom = 1.0;
    Colour background{255, 255, 255, 255};
    View* view = nullptr;
    bool closed = false;
};

constexpr wchar_t CHILD_CLASS[] = L"WebView2StandInChild";

LRESULT CALLBACK child_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
    auto* self = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush(RGB(self->background.r, self->background.g, self->background.b));
    FillRect(dc, &paint.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
}

std::string rect_fields(const RECT& rect) {
    return "\"left\":" + json(static_cast<int>(rect.left)) + ",\"top\":" + json(static_cast<int>(rect.top)) +
           ",\"right\":" + json(static_cast<int>(rect.right)) + ",\"bottom\":" + json(static_cast<int>(rect.bottom));
}

HRESULT STDMETHODCALLTYPE controller_get_visible(Controller* self, BOOL* out) {
    GUARD(self, "get_IsVisible");
    *out = self->visible;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_visible(Controller* self, BOOL value) {
    GUARD(self, "put_IsVisible");
    self->visible = value;
    ShowWindow(self->child, value ? SW_SHOWNA : SW_HIDE);
    log_call("put_is_visible", "\"value\":" + json(value != 0));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_bounds(Controller* self, RECT* out) {
    GUARD(self, "get_Bounds");
    *out = self->bounds;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(Controller* self, RECT bounds) {
    GUARD(self, "put_Bounds");
    self->bounds = bounds;
    MoveWindow(self->child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    log_call("put_bounds", rect_fields(bounds));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_zoom(Controller* self, double* out) {
    GUARD(self, "get_ZoomFactor");
    *out = self->zoom;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_zoom(Controller* self, double value) {
    GUARD(self, "put_ZoomFactor");
    self->zoom = value;
    log_call("put_zoom_factor", "\"value\":" + std::to_string(value));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_move_focus(Controller* self, int reason) {
    GUARD(self, "MoveFocus");
    SetFocus(self->child);
    log_call("move_focus", "\"reason\":" + json(reason));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_parent(Controller* self, HWND* out) {
    GUARD(self, "get_ParentWindow");
    *out = self->parent;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_parent(Controller* self, HWND parent) {
    GUARD(self, "put_ParentWindow");
    self->parent = parent;
    SetParent(self->child, parent);
    log_call("put_parent_window");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_notify_moved(Controller* self) {
    GUARD(self, "NotifyParentWindowPositionChanged");
    log_call("notify_parent_window_position_changed");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_close(Controller* self) {
    if (!on_ui_thread("Close")) return RPC_E_WRONG_THREAD;
    if (self->closed) return S_OK;
    self->closed = true;
    self->view->closed = true;
    self->view->drop_handlers();
    DestroyWindow(self->child);
    log_call("close");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_view(Controller* self, View** out) {
    GUARD(self, "get_CoreWebView2");
    if (out == nullptr) return E_POINTER;
    add_ref(self->view);
    *out = self->view;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_background(Controller* self, Colour* out) {
    GUARD(self, "get_DefaultBackgroundColor");
    *out = self->background;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_background(Controller* self, Colour colour) {
    GUARD(self, "put_DefaultBackgroundColor");
    if (colour.a != 0 && colour.a != 255) return E_INVALIDARG;
    self->background = colour;
    InvalidateRect(self->child, nullptr, TRUE);
    log_call("put_default_background_color", "\"a\":" + json(colour.a) + ",\"r\":" + json(colour.r) +
                                                 ",\"g\":" + json(colour.g) + ",\"b\":" + json(colour.b));
    return S_OK;
}
const Vtable CONTROLLER_TABLE = make_table<CONTROLLER, slot::controller_size>({
    {slot::controller_get_visible, as_slot(controller_get_visible)},
    {slot::controller_put_visible, as_slot(controller_put_visible)},
    {slot::controller_get_bounds, as_slot(controller_get_bounds)},
    {slot::controller_put_bounds, as_slot(controller_put_bounds)},
    {slot::controller_get_zoom, as_slot(controller_get_zoom)},
    {slot::controller_put_zoom, as_slot(controller_put_zoom)},
    {slot::controller_move_focus, as_slot(controller_move_focus)},
    {slot::controller_get_parent, as_slot(controller_get_parent)},
    {slot::controller_put_parent, as_slot(controller_put_parent)},
    {slot::controller_notify_moved, as_slot(controller_notify_moved)},
    {slot::controller_close, as_slot(controller_close)},
    {slot::controller_get_view, as_slot(controller_get_view)},
    {slot::controller_get_background, as_slot(controller_get_background)},
    {slot::controller_put_background, as_slot(controller_put_background)},
});

// ------------------------------------------------------------------------------------ the environment

HRESULT STDMETHODCALLTYPE environment_create_controller(Environment* self, HWND parent, IUnknown* handler) {
    GUARD(self, "CreateCoreWebView2Controller");
    if (handler == nullptr) return E_POINTER;
    if (!IsWindow(parent)) return E_INVALIDARG;
    log_call("create_controller", "\"parent\":" + json(static_cast<long long>(reinterpret_cast<intptr_t>(parent))));
    handler->AddRef();
    add_ref(self);
    later([self, parent, handler] {
        const HRESULT failed = failure_for("controller", E_ACCESSDENIED);
        if (FAILED(failed)) {
            log_event("controller_completed", "\"result\":" + json(static_cast<int>(failed)));
            call_client<slot::invoke>(handler, failed, static_cast<IUnknown*>(nullptr));
        } else {
            auto* controller = make_object<Controller>(CONTROLLER_TABLE, CONTROLLER, {iid::controller, iid::controller2});
            controller->parent = parent;
            controller->view = make_object<View>(VIEW_TABLE, VIEW, {iid::view});
            controller->view->environment = self;
            g_view = controller->view;
            controller->child = CreateWindowExW(0, CHILD_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
                                                0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
            SetWindowLongPtrW(controller->child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
            log_event("controller_completed", "\"result\":0");
            call_client<slot::invoke>(handler, S_OK, as_unknown(controller));
            release(controller);  // the client holds its own reference now, if it took one
        }
        handler->Release();
        release(self);
    });
    return S_OK;
}
const Vtable ENVIRONMENT_TABLE =
    make_table<ENVIRONMENT, slot::environment_size>({{slot::environment_create_controller, as_slot(environment_create_controller)}});

// ------------------------------------------------------------------------------------ commands

// The first word of `rest`, which keeps what follows the space.
std::string take_word(std::string& rest) {
    const size_t space = rest.find(' ');
    std::string word = rest.substr(0, space);
    rest = space == std::string::npos ? "" : rest.substr(space + 1);
    return word;
}

void refuse(const std::string& verb, const std::string& why) {
    log_event("refused", "\"command\":" + json(verb) + ",\"why\":" + json(why));
}

void post_message(View* view, const std::string& verb, std::string rest) {
    const std::string source = take_word(rest);
    auto* args = make_object<MessageArgs>(MESSAGE_TABLE, MESSAGE_ARGS, {iid::message_args});
    args->source = source == "-" ? view->source : to_wide(source);
    args->is_string = verb == "message";
    const std::wstring text = to_wide(unescape(rest));
    args->as_string = args->is_string ? text : L"";
    args->as_json = args->is_string ? to_wide(json(unescape(rest))) : text;
    if (view->settings->values[5]) view->web_message_received.raise(view, args);  // IsWebMessageEnabled
    release(args);
}

void request_new_window(View* view, const std::string& rest) {
    auto* args = make_object<NewWindowArgs>(NEW_WINDOW_TABLE, NEW_WINDOW_ARGS, {iid::new_window_args});
    args->uri = to_wide(unescape(rest));
    view->new_window_requested.raise(view, args);
    log_event("new_window_outcome", "\"uri\":" + json(args->uri) + ",\"handled\":" + json(args->handled != FALSE) +
                                        ",\"new_window_set\":" + json(args->new_window_set));
    release(args);
}

void request_permission(View* view, std::string rest) {
    auto* args = make_object<PermissionArgs>(PERMISSION_TABLE, PERMISSION_ARGS, {iid::permission_args});
    args->kind = std::atoi(take_word(rest).c_str());
    args->uri = to_wide(unescape(rest));
    view->permission_requested.raise(view, args);
    log_event("permission_outcome", "\"kind\":" + json(args->kind) + ",\"state\":" + json(args->state) +
                                        ",\"deferred\":" + json(args->deferred));
    release(args);
}

void fail_process(View* view, const std::string& rest) {
    auto* args = make_object<ProcessFailedArgs>(PROCESS_FAILED_TABLE, PROCESS_FAILED_ARGS, {iid::process_failed_args});
    args->kind = std::atoi(rest.c_str());
    if (args->kind == PROCESS_FAILED_BROWSER_EXITED) {
        view->closed = true;
        if (view->environment != nullptr) view->environment->closed = true;
    }
    view->process_failed.raise(view, args);
    release(args);
}

void run_command(const std::string& line) {
    std::string rest = line;
    const std::string verb = take_word(rest);
    if (verb == "ping") {
        log_event("done", "\"command\":\"ping\"");
        return;
    }
    if (verb == "redirect") {
        const std::wstring from = to_wide(take_word(rest));
        const std::wstring to = to_wide(unescape(rest));
        if (from.empty() || to.empty()) return refuse(verb, "redirect <from> <to>");
        redirects()[from] = to;
        log_event("done", "\"command\":\"redirect\"");
        return;
    }
    if (verb == "unreachable") {
        const std::wstring address = to_wide(take_word(rest));
        if (address.empty() || rest.empty()) return refuse(verb, "unreachable <address> <status>");
        const int status = std::atoi(rest.c_str());
        if (status == 0) {
            unreachable().erase(address);
        } else {
            unreachable()[address] = status;
        }
        log_event("done", "\"command\":\"unreachable\"");
        return;
    }
    View* view = g_view;
    if (view == nullptr || view->closed) return refuse(verb, "no view");
    if (verb == "message" || verb == "message_json") {
        post_message(view, verb, rest);
    } else if (verb == "new_window") {
        request_new_window(view, rest);
    } else if (verb == "permission") {
        request_permission(view, rest);
    } else if (verb == "navigate") {
        const std::wstring address = to_wide(unescape(rest));
        run_navigation(view, address, address, false);
    } else if (verb == "process_failed") {
        fail_process(view, rest);
    } else {
        return refuse(verb, "unknown command");
    }
    log_event("done", "\"command\":" + json(verb));
}

DWORD WINAPI read_commands(void*) {
    std::string pending;
    char buffer[4096];
    int got = 0;
    while ((got = recv(g_control, buffer, sizeof buffer, 0)) > 0) {
        pending.append(buffer, static_cast<size_t>(got));
        size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            later([line] { run_command(line); });
        }
    }
    return 0;
}

// ------------------------------------------------------------------------------------ start-up

void open_log() {
    const char* path = std::getenv("WEBVIEW2_STANDIN_LOG");
    if (path == nullptr) return;
    g_log_file = CreateFileW(to_wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void connect_control() {
    const char* address = std::getenv("WEBVIEW2_STANDIN_CONTROL");
    if (address == nullptr) return;
    const std::string text = address;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(std::atoi(text.c_str() + colon + 1)));
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &peer.sin_addr) != 1) return;
    const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        closesocket(socket);
        return;
    }
    g_control = socket;
    CloseHandle(CreateThread(nullptr, 0, read_commands, nullptr, 0, nullptr));
}

// Once, on the thread of the first environment creation, which becomes the UI thread.
void start_up() {
    g_ui_thread = GetCurrentThreadId();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW pump{};
    pump.lpfnWndProc = pump_procedure;
    pump.hInstance = instance;
    pump.lpszClassName = L"WebView2StandInPump";
    RegisterClassW(&pump);
    g_pump = CreateWindowExW(0, pump.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    WNDCLASSW child{};
    child.lpfnWndProc = child_procedure;
    child.hInstance = instance;
    child.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    child.lpszClassName = CHILD_CLASS;
    RegisterClassW(&child);
    open_log();
    connect_control();
}

// Reads the client's options object through its slots, later, as the runtime does: a client that
// let the object go too early shows.
void read_options(IUnknown* options) {
    wchar_t* arguments = nullptr;
    wchar_t* language = nullptr;
    wchar_t* version = nullptr;
    BOOL single_sign_on = FALSE;
    const HRESULT got_arguments = call_client<slot::options_get_arguments>(options, &arguments);
    const HRESULT got_language = call_client<slot::options_get_language>(options, &language);
    const HRESULT got_version = call_client<slot::options_get_target_version>(options, &version);
    const HRESULT got_sign_on = call_client<slot::options_get_single_sign_on>(options, &single_sign_on);
    IUnknown* same = nullptr;
    const HRESULT asked = options->QueryInterface(iid::options, reinterpret_cast<void**>(&same));
    const bool all_read = SUCCEEDED(got_arguments) && SUCCEEDED(got_language) && SUCCEEDED(got_version) &&
                          SUCCEEDED(got_sign_on);
    log_call("environment_options",
             "\"additional_browser_arguments\":" + json(arguments) + ",\"language\":" + json(language) +
                 ",\"target_compatible_browser_version\":" + json(version) + ",\"allow_single_sign_on\":" +
                 json(single_sign_on != FALSE) + ",\"getters_ok\":" + json(all_read) +
                 ",\"query_interface_ok\":" + json(SUCCEEDED(asked) && same == options));
    if (same != nullptr) same->Release();
    CoTaskMemFree(arguments);
    CoTaskMemFree(language);
    CoTaskMemFree(version);
}

}  // namespace
}  // namespace standin

extern "C" HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(const wchar_t* browser_folder,
                                                                               const wchar_t* user_data_folder,
                                                                               IUnknown* options, IUnknown* handler) {
    using namespace standin;
    APTTYPE apartment;
    APTTYPEQUALIFIER qualifier;
    const HRESULT com = CoGetApartmentType(&apartment, &qualifier);
    if (com == CO_E_NOTINITIALIZED) return CO_E_NOTINITIALIZED;
    if (SUCCEEDED(com) && (apartment == APTTYPE_MTA || apartment == APTTYPE_NA)) return RPC_E_CHANGED_MODE;
    if (handler == nullptr) return E_POINTER;
    if (g_pump == nullptr) start_up();
    if (!on_ui_thread("CreateCoreWebView2EnvironmentWithOptions")) return RPC_E_WRONG_THREAD;
    log_call("create_environment", "\"browser_folder\":" + json(browser_folder) +
                                       ",\"user_data_folder\":" + json(user_data_folder) +
                                       ",\"options\":" + json(options != nullptr));
    const HRESULT refused = failure_for("environment_call", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    if (FAILED(refused)) return refused;
    handler->AddRef();
    if (options != nullptr) options->AddRef();
    later([handler, options] {
        if (options != nullptr) {
            read_options(options);
            options->Release();
        }
        const HRESULT failed = failure_for("environment", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        if (FAILED(failed)) {
            log_event("environment_completed", "\"result\":" + json(static_cast<int>(failed)));
            call_client<slot::invoke>(handler, failed, static_cast<IUnknown*>(nullptr));
        } else {
            auto* environment = make_object<Environment>(ENVIRONMENT_TABLE, ENVIRONMENT, {iid::environment});
            log_event("environment_completed", "\"result\":0");
            call_client<slot::invoke>(handler, S_OK, as_unknown(environment));
            release(environment);
        }
        handler->Release();
    });
    return S_OK;
}
