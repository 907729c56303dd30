// A test stand-in for the browser runtime's loader DLL (WebView2Loader.dll), for tests under Wine,
// where no runtime exists. Built for the tests only; never installed or released.
//
// It exports CreateCoreWebView2EnvironmentWithOptions and serves an environment, controller(2),
// view (up to ICoreWebView2_4's downloads), download operations, settings 1-6, the event arguments and a deferral, as the SDK's own vtables: WebView2.h in
// its C form, whose vtable structs let every slot served be set by name and checked against the
// SDK's signature by the compiler. Every slot not served logs an "unimplemented" line. It behaves
// like the runtime where a client can get it wrong:
//   - the calling thread's COM apartment: CO_E_NOTINITIALIZED without COM, RPC_E_CHANGED_MODE in
//     the multi-threaded apartment;
//   - completions, events of navigations and script results come later, from the message loop of
//     the thread that created the environment (a message-only window of the stand-in), never
//     inside the call that asked for them, so the client must pump messages;
//   - any call from another thread is refused with RPC_E_WRONG_THREAD (and logged);
//   - released objects are not freed: a later call through one is logged, not a crash;
//   - every handler the client hands over must answer QueryInterface for its interface's IID
//     (the runtime marshals handlers by it): one that does not is refused with E_NOINTERFACE
//     and logged.
//
// Environment variables:
//   WEBVIEW2_STANDIN_LOG      a file (Windows path) to append every line to
//   WEBVIEW2_STANDIN_CONTROL  127.0.0.1:<port> of the test's listener; connected at the first
//                             environment creation; lines out as in the log, commands in
//   WEBVIEW2_STANDIN_FAIL     <step>[@<n>[-<m>]][=<hresult in hex>]: that step fails, from its
//                             n-th time on (the first by default), up to its m-th. Steps:
//                               environment_call  the loader call itself returns the error
//                                                 (default 0x80070002, no runtime installed)
//                               environment       the environment completion gets the error
//                                                 (default 0x80070002)
//                               controller        the controller completion gets the error
//                                                 (default 0x80070005, E_ACCESSDENIED: the profile
//                                                 folder cannot be written)
//                               script_now        AddScriptToExecuteOnDocumentCreated calls its
//                                                 completion with the error (default 0x80004005)
//                                                 before it returns, and returns S_OK
//   WEBVIEW2_STANDIN_BROWSER_PROCESS <ms>: each environment runs a browser process of its own (a
//                             suspended process, ended with the client's), whose id the view
//                             reports; when the browser process fails (process_failed 0) it ends
//                             <ms> later. While one of an earlier environment on the same
//                             user-data folder runs, an environment on that folder completes
//                             with 0x8007139F (ERROR_INVALID_STATE): the folder is in use.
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
//                        {"event":"browser_process_ended","id":<process id>}
//                        {"call":"wrong_interface","object":"navigation_completed"} a handler
//                         that does not answer its interface's IID, refused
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
//   download <name> <total> <uri>   the page starts a download of <total> bytes (0: no size given)
//                                   through ICoreWebView2_4's DownloadStarting; logged as
//                                   {"event":"download_starting","name":..,"cancelled":..,"handled":..}
//   download_progress <name> <n>    n bytes of it have arrived: BytesReceivedChanged
//   download_end <name> completed|interrupted   it ends so: StateChanged
//   ping                            nothing; answered when every earlier command has run
#define CINTERFACE
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <ws2tcpip.h>

#include <WebView2.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace standin {
namespace {

// ------------------------------------------------------------------------------------ text

std::string to_utf8(const wchar_t* text) {
    if (text == nullptr) return {};
    // With -1 as the length, the size counts the closing zero: "ab" gives 3 and a string of 2. A
    // failed conversion gives 0, which ends as an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    // The call also writes the closing zero, which lands on the string's own terminator. A size of
    // 1 is an empty text and needs no second call.
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring to_wide(const std::string& text) {
    // Conversion stops at the first zero character, because the length comes from c_str() and -1.
    // Any bytes of `text` after an embedded zero are dropped.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

// Quotes UTF-8 text as a JSON string. Control characters are escaped, so a line feed in a script
// or message cannot break the rule of one JSON object per line; bytes from 0x80 up pass through
// unchanged, as JSON allows raw UTF-8.
std::string json(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned: as a signed char, a byte of a multi-byte character would be negative, pass
    // the `< 0x20` test below and be escaped by mistake.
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
// A null pointer becomes the bare word null, so the log tells an argument that was not given from
// an empty one, which prints as "".
std::string json(const wchar_t* text) { return text == nullptr ? "null" : json(to_utf8(text)); }
std::string json(const std::wstring& text) { return json(text.c_str()); }
// Overload choice matters to callers. A BOOL is an int and would print as 1 or 0, so they compare
// it with 0 or FALSE first. A plain `const char*` would convert to bool before it converts to
// std::string and print as true, so they wrap it in std::string.
std::string json(bool value) { return value ? "true" : "false"; }
// Other integer types, such as DWORD or LONG, match the bool, int and long long overloads equally
// well and do not compile; callers cast them to one of these two.
std::string json(long long value) { return std::to_string(value); }
std::string json(int value) { return std::to_string(value); }

// A string the client frees with CoTaskMemFree.
wchar_t* task_string(const std::wstring& text) {
    // One more element than the text for the closing zero, which the copy below takes along from
    // c_str(). When the allocation fails the client gets a null string.
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// "\n" and "\\" of a command's text.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The character after a backslash is consumed together with it, so an escaped backslash
        // followed by n stays a backslash and an n. Any other escaped character stands for itself,
        // and a lone backslash at the end of the text is kept.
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
// Stays invalid when no log is asked for; write_line then skips the file.
HANDLE g_log_file = INVALID_HANDLE_VALUE;
// Set at most once, by connect_control, before the thread that reads from it starts. While it is
// invalid, lines go to the log file alone.
SOCKET g_control = INVALID_SOCKET;
// With the pause below, twenty failed attempts add up to five seconds of pauses, spent inside the
// client's first environment call, on top of the time the connects take.
constexpr int CONTROL_CONNECT_ATTEMPTS = 20;
constexpr DWORD CONTROL_CONNECT_PAUSE_MS = 250;

// Adds the braces and the line feed and sends the same bytes to the file and the control
// connection. Calls arrive from several threads (the UI thread, a client thread being refused, a
// thread ending a browser process), so the lock covers both outputs: lines stay whole and come in
// the same order in each.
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
    // The comma goes in only when there are fields, so a call without arguments is still valid
    // JSON: {"call":"reload"}.
    write_line("\"call\":" + json(name) + (fields.empty() ? "" : "," + fields));
}
void log_event(const std::string& name, const std::string& fields = "") {
    write_line("\"event\":" + json(name) + (fields.empty() ? "" : "," + fields));
}

// ------------------------------------------------------------------------------------ the UI thread

DWORD g_ui_thread = 0;
// Also marks that start-up has run: the exported function calls start_up only while this is null.
HWND g_pump = nullptr;
std::mutex g_queue_mutex;
// Work waiting for the UI thread, in the order it was asked for. The thread that reads commands
// adds to it as well as the UI thread, so it is touched only under the mutex.
std::deque<std::function<void()>> g_queue;
constexpr UINT WM_STANDIN_RUN = WM_APP + 0x57;

// Runs `work` later on the UI thread, from its message loop.
void later(std::function<void()> work) {
    {
        // Queued before the message is posted, so that the message finds its work even when the UI
        // thread handles it at once. One message is posted for each item.
        std::lock_guard lock(g_queue_mutex);
        g_queue.push_back(std::move(work));
    }
    // Works from any thread: a window's messages are handled by the thread that created it, here
    // the UI thread. Nothing runs until the client pumps messages.
    PostMessageW(g_pump, WM_STANDIN_RUN, 0, 0);
}

// Runs one queued item per message, oldest first. Whatever the work does, handlers of the client
// included, therefore happens inside the client's own DispatchMessage.
LRESULT CALLBACK pump_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_STANDIN_RUN) return DefWindowProcW(window, message, wparam, lparam);
    std::function<void()> work;
    {
        std::lock_guard lock(g_queue_mutex);
        if (g_queue.empty()) return 0;
        // The item leaves the queue under the lock but runs after it is let go. Work calls client
        // handlers, these may call Navigate or ExecuteScript, and those call later(), which takes
        // the same mutex; std::mutex cannot be locked twice by one thread. Being off the queue
        // already, the item is not run again if the work itself pumps messages.
        work = std::move(g_queue.front());
        g_queue.pop_front();
    }
    work();
    return 0;
}

// False, logged, for a call from any thread but the UI thread.
bool on_ui_thread(const char* method) {
    // The UI thread is the one that ran start_up, not necessarily the process's first thread.
    // Callers return RPC_E_WRONG_THREAD when this is false and touch no state, so most of the
    // objects' data needs no lock.
    if (GetCurrentThreadId() == g_ui_thread) return true;
    log_call("wrong_thread", "\"method\":" + json(std::string(method)));
    return false;
}

// ------------------------------------------------------------------------------------ objects

using Vtable = std::vector<void*>;

// The SDK's vtable struct of an interface (C form: the interface is { lpVtbl }).
template <class Interface> using VtableOf = std::remove_pointer_t<decltype(Interface::lpVtbl)>;

// For example, with pointers of 8 bytes an offset of 24 is slot 3, the first one after the three
// of IUnknown.
constexpr size_t slot_of(size_t offset) { return offset / sizeof(void*); }

// The memory a client's interface pointer points to. The vtable pointer must stay the first
// member, and no type built on this may have virtual functions: the compiler would then put a
// pointer of its own where the client looks for lpVtbl.
struct Object {
    const void* vtable;  // where the interface's lpVtbl is
    // A new object starts with one reference, which belongs to whoever made it: it is either
    // handed to the client or given up with release().
    LONG references = 1;
    // One of KINDS; names the object in "released" and "after_release" lines, so it must remain
    // readable after the last reference is gone.
    const char* type_name;
    std::vector<GUID> iids;  // answered by QueryInterface besides IUnknown
};

// An object served as the SDK's `Interface` (its most derived one, for the versioned interfaces).
template <class Interface> struct Served : Object {
    using interface_type = Interface;
};

// The object as the interface it is served as, or as one it derives from.
template <class T> typename T::interface_type* interface_of(T* object) {
    // Changes only the type of the pointer: the object's first member is read as the interface's
    // lpVtbl.
    return reinterpret_cast<typename T::interface_type*>(object);
}
template <class T, class Interface> T* object_of(Interface* object) {
    // Refuses at compile time an interface with more slots than the one the object is served as,
    // whose later slots the object would not have. An older, shorter version of the interface is
    // accepted. Only sizes are compared, so the caller still has to name the right type.
    static_assert(sizeof(VtableOf<Interface>) <= sizeof(VtableOf<typename T::interface_type>));
    return reinterpret_cast<T*>(object);
}

// Brings methods of different signatures to one type, so that a table can be filled as a plain
// array before it is copied into the SDK's struct.
template <class F> void* as_slot(F function) { return reinterpret_cast<void*>(function); }

// Names for the log, indexed by KindIndex. Both lists must keep the same order: a kind added to
// one goes at the same place in the other, or objects are logged under a wrong name.
const char* const KINDS[] = {"environment",
                             "controller",
                             "view",
                             "settings",
                             "message_args",
                             "new_window_args",
                             "permission_args",
                             "deferral",
                             "navigation_starting_args",
                             "navigation_completed_args",
                             "source_changed_args",
                             "content_loading_args",
                             "process_failed_args",
                             "download_starting_args",
                             "download"};

// A call through a vtable does not tell the callee which slot it used, so every slot gets its own
// instance with the kind and the number compiled in. No argument besides the object is declared,
// and E_NOTIMPL goes back with the client's out parameters untouched.
template <int Kind, int Slot> HRESULT STDMETHODCALLTYPE unimplemented(Object*) {
    log_call("unimplemented", "\"interface\":" + json(std::string(KINDS[Kind])) + ",\"slot\":" + json(Slot));
    return E_NOTIMPL;
}
// Fills every slot of a released object. Reading type_name here depends on the object's memory
// being kept after its last release.
template <int Slot> HRESULT STDMETHODCALLTYPE after_release(Object* self) {
    log_call("after_release", "\"object\":" + json(std::string(self->type_name)) + ",\"slot\":" + json(Slot));
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE query_interface(Object* self, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The versioned interfaces extend one another, slots first, so one pointer serves every
    // version. That is why the lists given to make_object name the older IIDs along with the
    // newest.
    bool known = IsEqualGUID(iid, IID_IUnknown);
    for (const GUID& answered : self->iids) known = known || IsEqualGUID(iid, answered);
    if (!known) return E_NOINTERFACE;
    // The reference belongs to the caller, who must release it, as COM requires of a successful
    // QueryInterface.
    InterlockedIncrement(&self->references);
    *out = self;
    return S_OK;
}
// Serves as slot 1 of each table and is also called directly, for example to keep a view until the
// navigation queued for it has run.
ULONG STDMETHODCALLTYPE add_ref(Object* self) { return InterlockedIncrement(&self->references); }

template <size_t... Slots> Vtable released_table(std::index_sequence<Slots...>) {
    return {as_slot(&after_release<Slots>)...};
}
// Must be at least the number of slots of each interface served; stub_table checks that at compile
// time. With a shorter table, a call on a released object could read past its end.
constexpr size_t RELEASED_SLOTS = 96;  // more than any vtable served here
// Covers slots 0 to 2 too, so one Release too many is logged as after_release and does not count
// below zero.
const Vtable RELEASED = released_table(std::make_index_sequence<RELEASED_SLOTS>{});

ULONG STDMETHODCALLTYPE release(Object* self) {
    const LONG left = InterlockedDecrement(&self->references);
    if (left == 0) {
        log_event("released", "\"object\":" + json(std::string(self->type_name)));
        self->vtable = RELEASED.data();
    }
    return static_cast<ULONG>(left);
}
template <class T> void release_object(T* object) { release(object); }

template <int Kind, size_t... Slots> Vtable stub_slots(std::index_sequence<Slots...>) {
    return {as_slot(&unimplemented<Kind, Slots>)...};
}
// The SDK's vtable of `Interface` with IUnknown and a logging stub in every other slot; the
// slots served are then set by name, each checked against the SDK's signature by the compiler.
template <class Interface, int Kind> VtableOf<Interface> stub_table() {
    using Table = VtableOf<Interface>;
    // Makes sure the SDK's struct is a whole number of pointers, so that it can be filled from an
    // array of them, and that RELEASED has an entry for each of its slots.
    static_assert(sizeof(Table) % sizeof(void*) == 0 && sizeof(Table) / sizeof(void*) <= RELEASED_SLOTS);
    // Filled with stubs first and overwritten afterwards, so a slot nobody sets still leads to a
    // function that logs. None is left null.
    Vtable slots = stub_slots<Kind>(std::make_index_sequence<sizeof(Table) / sizeof(void*)>{});
    slots[0] = as_slot(query_interface);
    slots[1] = as_slot(add_ref);
    slots[2] = as_slot(release);
    Table table;
    // The SDK's struct is a row of function pointers, so copying the array over it puts entry n in
    // slot n.
    std::memcpy(&table, slots.data(), sizeof table);
    return table;
}

template <class T>
T* make_object(const VtableOf<typename T::interface_type>& table, int kind, std::initializer_list<GUID> iids) {
    // Not deleted anywhere: release() swaps the vtable and leaves the memory. Objects pile up for
    // the life of the process, which is the price of logging late calls.
    auto* object = new T{};
    // Keeps the address of the table, not a copy, so the table must live as long as the process.
    // Callers pass constants at namespace level.
    object->vtable = &table;
    object->type_name = KINDS[kind];
    object->iids = iids;
    return object;
}

// Whether an object of the client's answers QueryInterface for the interface it was handed over
// as, as every COM object must (the runtime marshals handlers by it); logged when not.
template <class Interface> bool answers(Interface* object, const IID& iid, const char* what) {
    void* same = nullptr;
    const HRESULT asked = object->lpVtbl->QueryInterface(object, iid, &same);
    // Gives back the reference a successful QueryInterface added; only the answer and the
    // pointer's value matter here.
    if (same != nullptr) static_cast<Interface*>(same)->lpVtbl->Release(static_cast<Interface*>(same));
    // Success is not enough: the pointer must be the very one handed over. An object that succeeds
    // with another pointer, or succeeds and leaves null, is logged as well.
    if (SUCCEEDED(asked) && same == object) return true;
    log_call("wrong_interface", "\"object\":" + json(std::string(what)));
    return false;
}

// The handlers added for one event, each with its token; the SDK's handler interface and its IID
// are named once, as ICoreWebView2<Name>EventHandler and IID_ICoreWebView2<Name>EventHandler.
template <class Handler, const IID& Iid> struct HandlerList {
    using handler_type = Handler;
    // The event's name as it stands in add_handler and remove_handler lines, and in
    // wrong_interface lines for a refused handler.
    const char* event;
    // Each entry holds one reference to its handler, from add() until remove() or clear().
    std::vector<std::pair<int64_t, Handler*>> entries;

    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        // The checks come before anything is stored: a refused handler gets no reference, no token
        // and no log line of add_handler.
        if (handler == nullptr || token == nullptr) return E_POINTER;
        if (!answers(handler, Iid, event)) return E_NOINTERFACE;
        // Static in a member of a template, so one counter per handler type, shared by the lists
        // of that type in all views or downloads. A token from one view thus matches nothing in
        // another's list. Counting starts at 1, so a token left at zero matches nothing either.
        static int64_t next_token = 1;
        handler->lpVtbl->AddRef(handler);
        entries.emplace_back(next_token, handler);
        token->value = next_token++;
        log_call("add_handler", "\"event\":" + json(std::string(event)));
        return S_OK;
    }
    // An unknown token, or one already removed, still gives S_OK but leaves no remove_handler
    // line; the log is where a double removal shows.
    HRESULT remove(EventRegistrationToken token) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first != token.value) continue;
            it->second->lpVtbl->Release(it->second);
            // Erasing invalidates the iterator, so the loop must end right after it.
            entries.erase(it);
            log_call("remove_handler", "\"event\":" + json(std::string(event)));
            break;
        }
        return S_OK;
    }
    // Each handler's Invoke(sender, args), on a copy: a handler may remove itself.
    template <class Sender, class Args> void raise(Sender* sender, Args* args) const {
        // Handlers run in the order they were added. One added while the event is being raised is
        // not in the copy and is first called the next time. What Invoke returns is ignored.
        const auto copy = entries;
        for (const auto& entry : copy)
            entry.second->lpVtbl->Invoke(entry.second, interface_of(sender), interface_of(args));
    }
    // Each handler's Invoke(sender, nullptr), for the events whose arguments are a bare IUnknown.
    template <class Sender> void raise_bare(Sender* sender) const {
        const auto copy = entries;
        for (const auto& entry : copy) entry.second->lpVtbl->Invoke(entry.second, interface_of(sender), nullptr);
    }
    // Gives up every handler at once when the view closes. Nothing is logged, so remove_handler
    // lines come only from the client's own removals.
    void clear() {
        for (auto& entry : entries) entry.second->lpVtbl->Release(entry.second);
        entries.clear();
    }
};
#define HANDLERS(name) HandlerList<ICoreWebView2##name##EventHandler, IID_ICoreWebView2##name##EventHandler>

// The code a step fails with, or S_OK: WEBVIEW2_STANDIN_FAIL=<step>[@<from>[-<to>]][=<hresult>]
// fails the step from its <from>th time on (the first by default), up to its <to>th time when
// given. Called once each time a step runs.
HRESULT failure_for(const std::string& step, HRESULT fallback) {
    // One count per step name for the whole process, so `controller@2` means the second controller
    // of the run whichever environment it belongs to.
    static std::map<std::string, int> times;
    // Counted before any return, so that the number is right however this call ends.
    const int time = ++times[step];
    const char* setting = std::getenv("WEBVIEW2_STANDIN_FAIL");
    if (setting == nullptr) return S_OK;
    const std::string text = setting;
    const size_t equals = text.find('=');
    const size_t at = text.find('@');
    // find gives npos, the largest value, for a separator that is missing, so min() ends the name
    // at whichever comes first, or at the end of the text. In `controller@2-3=80070005`, `@` is at
    // 10 and `=` at 14: the name is the first 10 characters, and times 2 and 3 fail with that
    // code.
    if (text.substr(0, std::min(at, equals)) != step) return S_OK;
    int from = 1;
    int to = INT_MAX;
    if (at < equals) {
        char* end = nullptr;
        // strtol leaves `end` at the first character after the number. With `@2-3` that is the
        // dash and the upper limit is read from behind it; with `@2` there is no dash, and the
        // step fails from the second time on without end.
        from = static_cast<int>(std::strtol(text.c_str() + at + 1, &end, 10));
        if (*end == '-') to = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    }
    if (time < from || time > to) return S_OK;
    if (equals == std::string::npos) return fallback;
    // Unsigned, because failure codes have the top bit set and exceed the largest long on Windows,
    // where strtol would cut them down. Base 16 takes the digits with or without 0x. Callers test
    // FAILED, so a success code here lets the step go on.
    return static_cast<HRESULT>(std::strtoul(text.c_str() + equals + 1, nullptr, 16));
}

// Indexes KINDS, entry for entry, and is the number given to stub_table and make_object for an
// object's kind.
enum KindIndex {
    ENVIRONMENT,
    CONTROLLER,
    VIEW,
    SETTINGS,
    MESSAGE_ARGS,
    NEW_WINDOW_ARGS,
    PERMISSION_ARGS,
    DEFERRAL,
    STARTING_ARGS,
    COMPLETED_ARGS,
    SOURCE_CHANGED_ARGS,
    CONTENT_LOADING_ARGS,
    PROCESS_FAILED_ARGS,
    DOWNLOAD_STARTING_ARGS,
    DOWNLOAD
};

// ------------------------------------------------------------------------------------ settings

// The boolean settings of Settings 1 to 6 with the runtime's defaults: X(name, default).
// clang-format off
#define STANDIN_SETTINGS(X)                                                                              \
    X(IsScriptEnabled, TRUE) X(IsWebMessageEnabled, TRUE) X(AreDefaultScriptDialogsEnabled, TRUE)          \
    X(IsStatusBarEnabled, TRUE) X(AreDevToolsEnabled, TRUE) X(AreDefaultContextMenusEnabled, TRUE)         \
    X(AreHostObjectsAllowed, TRUE) X(IsZoomControlEnabled, TRUE) X(IsBuiltInErrorPageEnabled, TRUE)        \
    X(AreBrowserAcceleratorKeysEnabled, TRUE) X(IsPasswordAutosaveEnabled, FALSE)                          \
    X(IsGeneralAutofillEnabled, TRUE) X(IsPinchZoomEnabled, TRUE) X(IsSwipeNavigationEnabled, TRUE)
// clang-format on

// A setting's value lives at its getter's slot.
#define SETTING_SLOT(name) slot_of(offsetof(ICoreWebView2Settings6Vtbl, get_##name))

struct Setting {
    // The slot number of the get_ method, which is also the index of the setting in
    // Settings::values.
    size_t getter;
    const char* name;
    BOOL initial;
};
#define STANDIN_SETTING_ENTRY(name, initial) {SETTING_SLOT(name), #name, initial},
// Expands the macro list to one entry per setting, the name taken from the identifier itself, so a
// setting added to STANDIN_SETTINGS gets its default, log name, getter and setter from one place.
constexpr Setting SETTINGS_LIST[] = {STANDIN_SETTINGS(STANDIN_SETTING_ENTRY)};
#undef STANDIN_SETTING_ENTRY

struct Settings : Served<ICoreWebView2Settings6> {
    // One element per vtable slot, though only those at getters' slots carry a setting. The spare
    // room saves a separate mapping from setting to index.
    BOOL values[sizeof(ICoreWebView2Settings6Vtbl) / sizeof(void*)] = {};
    std::wstring user_agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) StandIn/1.0";
};

// The name is the same for reading and writing, because both methods are made with the getter's
// slot. A slot that is not in the list gives "?".
constexpr const char* setting_name(size_t getter) {
    for (const Setting& setting : SETTINGS_LIST)
        if (setting.getter == getter) return setting.name;
    return "?";
}

// One instance per setting, with its index compiled in. Reads leave no line in the log, unlike
// writes.
template <size_t Getter> HRESULT STDMETHODCALLTYPE get_setting(ICoreWebView2Settings6* This, BOOL* value) {
    if (!on_ui_thread(setting_name(Getter))) return RPC_E_WRONG_THREAD;
    if (value == nullptr) return E_POINTER;
    *value = object_of<Settings>(This)->values[Getter];
    return S_OK;
}
// Takes the getter's slot, not its own, so that it writes the element get_setting reads. The value
// is stored as given and only turned into true or false for the log.
template <size_t Getter> HRESULT STDMETHODCALLTYPE put_setting(ICoreWebView2Settings6* This, BOOL value) {
    if (!on_ui_thread(setting_name(Getter))) return RPC_E_WRONG_THREAD;
    object_of<Settings>(This)->values[Getter] = value;
    log_call("put_setting", "\"name\":" + json(std::string(setting_name(Getter))) + ",\"value\":" + json(value != 0));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE get_user_agent(ICoreWebView2Settings6* This, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = task_string(object_of<Settings>(This)->user_agent);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE put_user_agent(ICoreWebView2Settings6* This, LPCWSTR value) {
    if (!on_ui_thread("UserAgent")) return RPC_E_WRONG_THREAD;
    // A null string is stored as an empty one, while the log line still shows null.
    object_of<Settings>(This)->user_agent = value != nullptr ? value : L"";
    log_call("put_setting", "\"name\":\"UserAgent\",\"value\":" + json(value));
    return S_OK;
}

// Built once, while the DLL's globals are set up. The macro below expands to a getter and a setter
// for each entry of the list; the user agent is a string, so it has methods of its own.
const ICoreWebView2Settings6Vtbl SETTINGS_TABLE = [] {
    auto table = stub_table<ICoreWebView2Settings6, SETTINGS>();
#define STANDIN_SETTING_SLOTS(name, initial)             \
    table.get_##name = &get_setting<SETTING_SLOT(name)>; \
    table.put_##name = &put_setting<SETTING_SLOT(name)>;
    STANDIN_SETTINGS(STANDIN_SETTING_SLOTS)
#undef STANDIN_SETTING_SLOTS
    table.get_UserAgent = get_user_agent;
    table.put_UserAgent = put_user_agent;
    return table;
}();

// Called once for each view, from its member initializer. The first reference stays with the view,
// and the client gets its own from get_Settings.
Settings* make_settings() {
    auto* settings =
        make_object<Settings>(SETTINGS_TABLE, SETTINGS,
                              {IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3,
                               IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5, IID_ICoreWebView2Settings6});
    // make_object leaves the values at zero, which means FALSE; the defaults are copied over
    // afterwards, most of them TRUE.
    for (const Setting& setting : SETTINGS_LIST) settings->values[setting.getter] = setting.initial;
    return settings;
}

// ------------------------------------------------------------------------------------ event arguments

struct MessageArgs : Served<ICoreWebView2WebMessageReceivedEventArgs> {
    std::wstring source, as_json, as_string;
    // False for message_json: TryGetWebMessageAsString then fails, and the client has to read the
    // JSON.
    bool is_string = true;
};
// Every call allocates a new copy, which the client must free; the same holds for the other string
// getters of the event arguments.
HRESULT STDMETHODCALLTYPE message_source(ICoreWebView2WebMessageReceivedEventArgs* This, LPWSTR* out) {
    *out = task_string(object_of<MessageArgs>(This)->source);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE message_json(ICoreWebView2WebMessageReceivedEventArgs* This, LPWSTR* out) {
    *out = task_string(object_of<MessageArgs>(This)->as_json);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE message_string(ICoreWebView2WebMessageReceivedEventArgs* This, LPWSTR* out) {
    auto* self = object_of<MessageArgs>(This);
    // A value that is not a string is refused with E_INVALIDARG and a null string, which lets a
    // client tell it from a posted empty string.
    if (!self->is_string) {
        *out = nullptr;
        return E_INVALIDARG;
    }
    *out = task_string(self->as_string);
    return S_OK;
}
const auto MESSAGE_TABLE = [] {
    auto table = stub_table<ICoreWebView2WebMessageReceivedEventArgs, MESSAGE_ARGS>();
    table.get_Source = message_source;
    table.get_WebMessageAsJson = message_json;
    table.TryGetWebMessageAsString = message_string;
    return table;
}();

struct NewWindowArgs : Served<ICoreWebView2NewWindowRequestedEventArgs> {
    std::wstring uri;
    // Written by the client's handlers through the setters; request_new_window reads it and the
    // next field back once they have returned, for the new_window_outcome line.
    BOOL handled = FALSE;
    bool new_window_set = false;
};
HRESULT STDMETHODCALLTYPE new_window_uri(ICoreWebView2NewWindowRequestedEventArgs* This, LPWSTR* out) {
    *out = task_string(object_of<NewWindowArgs>(This)->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_new_window(ICoreWebView2NewWindowRequestedEventArgs* This,
                                                    ICoreWebView2* view) {
    // Only whether a view was given is noted. The view itself is not kept and gets no reference,
    // which is why get_NewWindow always answers null.
    object_of<NewWindowArgs>(This)->new_window_set = view != nullptr;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_get_new_window(ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2** out) {
    *out = nullptr;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_handled(ICoreWebView2NewWindowRequestedEventArgs* This, BOOL value) {
    object_of<NewWindowArgs>(This)->handled = value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_get_handled(ICoreWebView2NewWindowRequestedEventArgs* This, BOOL* out) {
    *out = object_of<NewWindowArgs>(This)->handled;
    return S_OK;
}
// A fixed answer: each new_window command counts as started by the user.
HRESULT STDMETHODCALLTYPE new_window_user_initiated(ICoreWebView2NewWindowRequestedEventArgs*, BOOL* out) {
    *out = TRUE;
    return S_OK;
}
const auto NEW_WINDOW_TABLE = [] {
    auto table = stub_table<ICoreWebView2NewWindowRequestedEventArgs, NEW_WINDOW_ARGS>();
    table.get_Uri = new_window_uri;
    table.put_NewWindow = new_window_put_new_window;
    table.get_NewWindow = new_window_get_new_window;
    table.put_Handled = new_window_put_handled;
    table.get_Handled = new_window_get_handled;
    table.get_IsUserInitiated = new_window_user_initiated;
    return table;
}();

// Carries no state and is not linked to the request it came from. Completing it writes a log line
// and changes nothing else.
struct Deferral : Served<ICoreWebView2Deferral> {};
HRESULT STDMETHODCALLTYPE deferral_complete(ICoreWebView2Deferral*) {
    log_call("deferral_complete");
    return S_OK;
}
const auto DEFERRAL_TABLE = [] {
    auto table = stub_table<ICoreWebView2Deferral, DEFERRAL>();
    table.Complete = deferral_complete;
    return table;
}();

struct PermissionArgs : Served<ICoreWebView2PermissionRequestedEventArgs> {
    std::wstring uri;
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    // Stays at the default when no handler decides; permission_outcome then shows state 0.
    COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    // Tells the test that a handler asked for a deferral. The outcome is logged as soon as the
    // handlers return, without waiting for Complete, so a state set after that is not in the line.
    bool deferred = false;
};
HRESULT STDMETHODCALLTYPE permission_uri(ICoreWebView2PermissionRequestedEventArgs* This, LPWSTR* out) {
    *out = task_string(object_of<PermissionArgs>(This)->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_kind(ICoreWebView2PermissionRequestedEventArgs* This,
                                          COREWEBVIEW2_PERMISSION_KIND* out) {
    *out = object_of<PermissionArgs>(This)->kind;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_user_initiated(ICoreWebView2PermissionRequestedEventArgs*, BOOL* out) {
    *out = TRUE;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_get_state(ICoreWebView2PermissionRequestedEventArgs* This,
                                               COREWEBVIEW2_PERMISSION_STATE* out) {
    *out = object_of<PermissionArgs>(This)->state;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_put_state(ICoreWebView2PermissionRequestedEventArgs* This,
                                               COREWEBVIEW2_PERMISSION_STATE value) {
    // Takes the three states from default to deny. Any other value is refused and leaves the
    // earlier state in place.
    if (value < COREWEBVIEW2_PERMISSION_STATE_DEFAULT || value > COREWEBVIEW2_PERMISSION_STATE_DENY)
        return E_INVALIDARG;
    object_of<PermissionArgs>(This)->state = value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_deferral(ICoreWebView2PermissionRequestedEventArgs* This,
                                              ICoreWebView2Deferral** out) {
    // Each call makes a new deferral and hands its only reference to the client, so a "released"
    // line for it shows that the client let it go.
    object_of<PermissionArgs>(This)->deferred = true;
    *out = interface_of(make_object<Deferral>(DEFERRAL_TABLE, DEFERRAL, {IID_ICoreWebView2Deferral}));
    return S_OK;
}
const auto PERMISSION_TABLE = [] {
    auto table = stub_table<ICoreWebView2PermissionRequestedEventArgs, PERMISSION_ARGS>();
    table.get_Uri = permission_uri;
    table.get_PermissionKind = permission_kind;
    table.get_IsUserInitiated = permission_user_initiated;
    table.get_State = permission_get_state;
    table.put_State = permission_put_state;
    table.GetDeferral = permission_deferral;
    return table;
}();

struct StartingArgs : Served<ICoreWebView2NavigationStartingEventArgs> {
    std::wstring uri;
    // The same for the first event of a navigation, its redirects, ContentLoading and
    // NavigationCompleted, so that a client can match them.
    UINT64 id = 0;
    BOOL user_initiated = TRUE;
    BOOL redirected = FALSE;
    // Read by raise_starting after the last handler has returned. With several handlers the last
    // one to write it decides.
    BOOL cancel = FALSE;
};
HRESULT STDMETHODCALLTYPE starting_uri(ICoreWebView2NavigationStartingEventArgs* This, LPWSTR* out) {
    *out = task_string(object_of<StartingArgs>(This)->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_user_initiated(ICoreWebView2NavigationStartingEventArgs* This, BOOL* out) {
    *out = object_of<StartingArgs>(This)->user_initiated;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_redirected(ICoreWebView2NavigationStartingEventArgs* This, BOOL* out) {
    *out = object_of<StartingArgs>(This)->redirected;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_get_cancel(ICoreWebView2NavigationStartingEventArgs* This, BOOL* out) {
    *out = object_of<StartingArgs>(This)->cancel;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_put_cancel(ICoreWebView2NavigationStartingEventArgs* This, BOOL value) {
    object_of<StartingArgs>(This)->cancel = value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_id(ICoreWebView2NavigationStartingEventArgs* This, UINT64* out) {
    *out = object_of<StartingArgs>(This)->id;
    return S_OK;
}
const auto STARTING_TABLE = [] {
    auto table = stub_table<ICoreWebView2NavigationStartingEventArgs, STARTING_ARGS>();
    table.get_Uri = starting_uri;
    table.get_IsUserInitiated = starting_user_initiated;
    table.get_IsRedirected = starting_redirected;
    table.get_Cancel = starting_get_cancel;
    table.put_Cancel = starting_put_cancel;
    table.get_NavigationId = starting_id;
    return table;
}();

struct CompletedArgs : Served<ICoreWebView2NavigationCompletedEventArgs> {
    // The defaults describe a success: TRUE with the status "unknown", logged as 0. run_navigation
    // changes both together for a cancelled or failed navigation.
    BOOL success = TRUE;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    UINT64 id = 0;
};
HRESULT STDMETHODCALLTYPE completed_success(ICoreWebView2NavigationCompletedEventArgs* This, BOOL* out) {
    *out = object_of<CompletedArgs>(This)->success;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_status(ICoreWebView2NavigationCompletedEventArgs* This,
                                           COREWEBVIEW2_WEB_ERROR_STATUS* out) {
    *out = object_of<CompletedArgs>(This)->status;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_id(ICoreWebView2NavigationCompletedEventArgs* This, UINT64* out) {
    *out = object_of<CompletedArgs>(This)->id;
    return S_OK;
}
const auto COMPLETED_TABLE = [] {
    auto table = stub_table<ICoreWebView2NavigationCompletedEventArgs, COMPLETED_ARGS>();
    table.get_IsSuccess = completed_success;
    table.get_WebErrorStatus = completed_status;
    table.get_NavigationId = completed_id;
    return table;
}();

struct SourceChangedArgs : Served<ICoreWebView2SourceChangedEventArgs> {};
// TRUE in every case, because run_navigation is what raises the event, and it always loads a new
// document.
HRESULT STDMETHODCALLTYPE source_changed_new_document(ICoreWebView2SourceChangedEventArgs*, BOOL* out) {
    *out = TRUE;
    return S_OK;
}
const auto SOURCE_CHANGED_TABLE = [] {
    auto table = stub_table<ICoreWebView2SourceChangedEventArgs, SOURCE_CHANGED_ARGS>();
    table.get_IsNewDocument = source_changed_new_document;
    return table;
}();

struct ContentLoadingArgs : Served<ICoreWebView2ContentLoadingEventArgs> {
    UINT64 id = 0;
    // TRUE when the address is listed as unreachable; NavigationCompleted of the same id then
    // reports the failure.
    BOOL error_page = FALSE;
};
HRESULT STDMETHODCALLTYPE content_loading_error_page(ICoreWebView2ContentLoadingEventArgs* This, BOOL* out) {
    *out = object_of<ContentLoadingArgs>(This)->error_page;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE content_loading_id(ICoreWebView2ContentLoadingEventArgs* This, UINT64* out) {
    *out = object_of<ContentLoadingArgs>(This)->id;
    return S_OK;
}
const auto CONTENT_LOADING_TABLE = [] {
    auto table = stub_table<ICoreWebView2ContentLoadingEventArgs, CONTENT_LOADING_ARGS>();
    table.get_IsErrorPage = content_loading_error_page;
    table.get_NavigationId = content_loading_id;
    return table;
}();

struct ProcessFailedArgs : Served<ICoreWebView2ProcessFailedEventArgs> {
    // Set from the number in the process_failed command. The default is kind 0, the browser
    // process.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
};
HRESULT STDMETHODCALLTYPE process_failed_kind(ICoreWebView2ProcessFailedEventArgs* This,
                                              COREWEBVIEW2_PROCESS_FAILED_KIND* out) {
    *out = object_of<ProcessFailedArgs>(This)->kind;
    return S_OK;
}
const auto PROCESS_FAILED_TABLE = [] {
    auto table = stub_table<ICoreWebView2ProcessFailedEventArgs, PROCESS_FAILED_ARGS>();
    table.get_ProcessFailedKind = process_failed_kind;
    return table;
}();

// ------------------------------------------------------------------------------------ downloads

struct Download : Served<ICoreWebView2DownloadOperation> {
    std::wstring uri;
    // The total so far, not the size of the last piece: download_progress replaces it.
    INT64 received = 0;
    INT64 total = 0;  // 0: the server gave no size
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    HANDLERS(BytesReceivedChanged) bytes_received_changed { "bytes_received_changed", {} };
    HANDLERS(StateChanged) state_changed { "state_changed", {} };
};
// Holds the reference each download was made with, so one the client has let go of can still be
// played by later commands. Using a name again points the commands at the new download; the
// earlier object stays as it was.
std::map<std::string, Download*> g_downloads;  // by the commands' names for them

// A download has no closed state, so its methods check the thread and not the view: a client may
// still read it or remove handlers after the controller is closed.
HRESULT STDMETHODCALLTYPE download_add_bytes(ICoreWebView2DownloadOperation* This,
                                             ICoreWebView2BytesReceivedChangedEventHandler* handler,
                                             EventRegistrationToken* token) {
    if (!on_ui_thread("add_BytesReceivedChanged")) return RPC_E_WRONG_THREAD;
    return object_of<Download>(This)->bytes_received_changed.add(handler, token);
}
// Succeeds for a token that is unknown or already removed, as HandlerList::remove does.
HRESULT STDMETHODCALLTYPE download_remove_bytes(ICoreWebView2DownloadOperation* This, EventRegistrationToken token) {
    if (!on_ui_thread("remove_BytesReceivedChanged")) return RPC_E_WRONG_THREAD;
    return object_of<Download>(This)->bytes_received_changed.remove(token);
}
HRESULT STDMETHODCALLTYPE download_add_state(ICoreWebView2DownloadOperation* This,
                                             ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) {
    if (!on_ui_thread("add_StateChanged")) return RPC_E_WRONG_THREAD;
    return object_of<Download>(This)->state_changed.add(handler, token);
}
HRESULT STDMETHODCALLTYPE download_remove_state(ICoreWebView2DownloadOperation* This, EventRegistrationToken token) {
    if (!on_ui_thread("remove_StateChanged")) return RPC_E_WRONG_THREAD;
    return object_of<Download>(This)->state_changed.remove(token);
}
HRESULT STDMETHODCALLTYPE download_get_uri(ICoreWebView2DownloadOperation* This, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = task_string(object_of<Download>(This)->uri);
    return S_OK;
}
// Zero when the command gave no size, so a client that shows progress has to do without a
// percentage.
HRESULT STDMETHODCALLTYPE download_get_total(ICoreWebView2DownloadOperation* This, INT64* out) {
    if (!on_ui_thread("get_TotalBytesToReceive")) return RPC_E_WRONG_THREAD;
    *out = object_of<Download>(This)->total;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE download_get_received(ICoreWebView2DownloadOperation* This, INT64* out) {
    if (!on_ui_thread("get_BytesReceived")) return RPC_E_WRONG_THREAD;
    *out = object_of<Download>(This)->received;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE download_get_state(ICoreWebView2DownloadOperation* This, COREWEBVIEW2_DOWNLOAD_STATE* out) {
    if (!on_ui_thread("get_State")) return RPC_E_WRONG_THREAD;
    *out = object_of<Download>(This)->state;
    return S_OK;
}
const auto DOWNLOAD_TABLE = [] {
    auto table = stub_table<ICoreWebView2DownloadOperation, DOWNLOAD>();
    table.add_BytesReceivedChanged = download_add_bytes;
    table.remove_BytesReceivedChanged = download_remove_bytes;
    table.add_StateChanged = download_add_state;
    table.remove_StateChanged = download_remove_state;
    table.get_Uri = download_get_uri;
    table.get_TotalBytesToReceive = download_get_total;
    table.get_BytesReceived = download_get_received;
    table.get_State = download_get_state;
    return table;
}();

struct DownloadStartingArgs : Served<ICoreWebView2DownloadStartingEventArgs> {
    // Borrowed: these arguments hold no reference of their own and rely on the one in g_downloads.
    Download* download = nullptr;
    BOOL cancel = FALSE;
    BOOL handled = FALSE;
};
HRESULT STDMETHODCALLTYPE starting_download(ICoreWebView2DownloadStartingEventArgs* This,
                                            ICoreWebView2DownloadOperation** out) {
    if (out == nullptr) return E_POINTER;
    auto* self = object_of<DownloadStartingArgs>(This);
    // The client's own reference, so that it can keep the download after the event's arguments are
    // gone.
    add_ref(self->download);
    *out = interface_of(self->download);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_get_cancel(ICoreWebView2DownloadStartingEventArgs* This, BOOL* out) {
    *out = object_of<DownloadStartingArgs>(This)->cancel;
    return S_OK;
}
// Noted now and acted on by start_download after the handlers have returned, so a later handler
// can still take a cancel back.
HRESULT STDMETHODCALLTYPE starting_put_cancel(ICoreWebView2DownloadStartingEventArgs* This, BOOL value) {
    object_of<DownloadStartingArgs>(This)->cancel = value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_get_handled(ICoreWebView2DownloadStartingEventArgs* This, BOOL* out) {
    *out = object_of<DownloadStartingArgs>(This)->handled;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE starting_put_handled(ICoreWebView2DownloadStartingEventArgs* This, BOOL value) {
    object_of<DownloadStartingArgs>(This)->handled = value;
    return S_OK;
}
const auto DOWNLOAD_STARTING_TABLE = [] {
    auto table = stub_table<ICoreWebView2DownloadStartingEventArgs, DOWNLOAD_STARTING_ARGS>();
    table.get_DownloadOperation = starting_download;
    table.get_Cancel = starting_get_cancel;
    table.put_Cancel = starting_put_cancel;
    table.get_Handled = starting_get_handled;
    table.put_Handled = starting_put_handled;
    return table;
}();

// ------------------------------------------------------------------------------------ the view

struct Environment : Served<ICoreWebView2Environment> {
    // Set when the browser process fails. Creating a controller from the environment is refused
    // from then on.
    bool closed = false;
    // The key under which the browser process is filed; folder_in_use compares it character for
    // character.
    std::wstring user_data_folder;
    // The same handle is filed in g_browser_processes. It is not closed when the environment is
    // released, because later folder checks still wait on it.
    HANDLE browser_process = nullptr;  // with WEBVIEW2_STANDIN_BROWSER_PROCESS only
    DWORD browser_process_id = 0;
};

// ------------------------------------------------------------------------------------ browser processes

// How long a failed browser process takes to end, or -1 when environments run none.
int browser_exit_delay() {
    // Zero is a valid delay, and so is what atoi makes of text that is no number: a process is
    // started and ends at once after a failure. Only a missing variable gives -1.
    const char* setting = std::getenv("WEBVIEW2_STANDIN_BROWSER_PROCESS");
    return setting != nullptr ? std::atoi(setting) : -1;
}

// The browser processes of the environments made so far, by user-data folder.
std::multimap<std::wstring, HANDLE> g_browser_processes;

// A folder can have several processes in the map, one per environment made on it; one that still
// runs is enough to block the folder. Processes that have ended stay in the map and count for
// nothing.
bool folder_in_use(const std::wstring& folder) {
    const auto [first, last] = g_browser_processes.equal_range(folder);
    for (auto it = first; it != last; ++it) {
        // A process handle is signalled once the process has ended, so a wait of 0 ms that times
        // out means it is still running. A suspended process counts as running.
        if (WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT) return true;
    }
    return false;
}

// A process that does nothing until it is ended: a suspended one, in a job that ends it with the
// client's process.
void start_browser_process(Environment* environment) {
    // One job for the whole client, made at the first use. Its handle is not closed here: the
    // system closes it when the client's process ends, however that happens, and the limit below
    // then ends the processes in it.
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return made;
    }();
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // The path is quoted in case it holds spaces. The text must be a writable buffer, because
    // CreateProcessW may change its command line; a literal would not do.
    std::wstring command = std::wstring(L"\"") + system + L"\\cmd.exe\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The main thread is created suspended and is not resumed here, so cmd.exe runs none of its
    // code; only the process's existence and id are needed.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        // The environment is still completed for the client, but with no process: the view reports
        // id 0 and the folder does not count as in use.
        log_call("browser_process_not_started", "\"error\":" + json(static_cast<long long>(GetLastError())));
        return;
    }
    AssignProcessToJobObject(job, process.hProcess);
    // Closing the handle neither resumes nor ends the thread. The process handle is kept, to wait
    // on and to end the process with.
    CloseHandle(process.hThread);
    environment->browser_process = process.hProcess;
    environment->browser_process_id = process.dwProcessId;
    g_browser_processes.emplace(environment->user_data_folder, process.hProcess);
}

// The failed browser process ends `browser_exit_delay()` ms from now.
void end_browser_process(Environment* environment) {
    // Nothing to end when the variable is not set or the process could not be started.
    if (environment->browser_process == nullptr) return;
    struct Ending {
        HANDLE process;
        DWORD id;
        int delay;
    };
    // The values are copied for the new thread, so it does not read the environment, which belongs
    // to the UI thread. The thread deletes the copy.
    auto* ending = new Ending{environment->browser_process, environment->browser_process_id, browser_exit_delay()};
    // Ends from a thread of its own, so the UI thread can go on serving the client while the
    // process lingers. Closing the thread's handle does not stop it.
    CloseHandle(CreateThread(
        nullptr, 0,
        [](void* data) -> DWORD {
            auto* ending = static_cast<Ending*>(data);
            Sleep(static_cast<DWORD>(ending->delay));
            // Written before the end, so that it comes before whatever the client does once it
            // sees the process gone (written after, it could follow the client's next environment).
            log_event("browser_process_ended", "\"id\":" + json(static_cast<long long>(ending->id)));
            TerminateProcess(ending->process, 0);
            // TerminateProcess only starts the ending; after this wait the process is really gone,
            // and folder_in_use sees it so.
            WaitForSingleObject(ending->process, INFINITE);
            delete ending;
            return 0;
        },
        ending, 0, nullptr));
}

struct View : Served<ICoreWebView2> {
    // Made with the view, whose reference it is. Each get_Settings call returns this same object
    // with one more reference.
    Settings* settings = make_settings();
    // A plain pointer without a reference of its own. It stays readable after the environment's
    // last release because objects are not freed.
    Environment* environment = nullptr;
    // The current address: what get_Source returns, what execute_script lines report and what "-"
    // means in message commands. It changes when a navigation is not cancelled, even if the server
    // cannot be reached.
    std::wstring source = L"about:blank";
    bool closed = false;
    // Counts per view: the first script added gets the id "1", the next "2".
    int next_script = 1;
    HANDLERS(NavigationStarting) navigation_starting { "navigation_starting", {} };
    HANDLERS(ContentLoading) content_loading { "content_loading", {} };
    HANDLERS(SourceChanged) source_changed { "source_changed", {} };
    HANDLERS(HistoryChanged) history_changed { "history_changed", {} };
    HANDLERS(NavigationCompleted) navigation_completed { "navigation_completed", {} };
    HANDLERS(PermissionRequested) permission_requested { "permission_requested", {} };
    HANDLERS(ProcessFailed) process_failed { "process_failed", {} };
    HANDLERS(WebMessageReceived) web_message_received { "web_message_received", {} };
    HANDLERS(NewWindowRequested) new_window_requested { "new_window_requested", {} };
    HANDLERS(DownloadStarting) download_starting { "download_starting", {} };

    // A handler list added to the view must be added here too, or the client's handlers in it are
    // still referenced after Close, which a client would see as a leak.
    void drop_handlers() {
        navigation_starting.clear();
        content_loading.clear();
        source_changed.clear();
        history_changed.clear();
        navigation_completed.clear();
        permission_requested.clear();
        process_failed.clear();
        web_message_received.clear();
        new_window_requested.clear();
        download_starting.clear();
    }
};
View* g_view = nullptr;  // the newest view: the one the commands play
// Counts over all views, so an id does not come back during the run; the first navigation gets 1.
UINT64 g_last_navigation = 0;

// A call on a closed view or controller.
const HRESULT CLOSED = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Where the servers redirect: address -> address, from WEBVIEW2_STANDIN_REDIRECTS and the
// redirect command. A navigation to an address listed here is redirected, hop by hop.
std::map<std::wstring, std::wstring>& redirects() {
    // The variable is read at the first use and the table is then kept, so rules added by commands
    // join those from the environment, and a new rule for a known address replaces the old one.
    static std::map<std::wstring, std::wstring> table = [] {
        std::map<std::wstring, std::wstring> rules;
        const char* setting = std::getenv("WEBVIEW2_STANDIN_REDIRECTS");
        std::wstring text = setting != nullptr ? to_wide(setting) : L"";
        size_t at = 0;
        // Skips spaces, then returns the characters up to the next space or the end. It returns an
        // empty string when no word is left, which ends the loop below.
        auto word = [&text, &at] {
            while (at < text.size() && text[at] == L' ') ++at;
            const size_t from = at;
            while (at < text.size() && text[at] != L' ') ++at;
            return text.substr(from, at - from);
        };
        // Takes two words per rule, in order. From "a b c" comes the one rule a to b: the third
        // word has no partner and is ignored.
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
            // The last `=` divides the entry, since an address may hold some in its query:
            // `x?a=1=9` is the address `x?a=1` with status 9. An entry without any is skipped, as
            // is the empty one between two spaces.
            const size_t equals = entry.rfind(L'=');
            if (equals != std::wstring::npos)
                servers[entry.substr(0, equals)] = std::wcstol(entry.c_str() + equals + 1, nullptr, 10);
            // Steps over the space. After the last entry `end` is the length of the text, so `at`
            // passes it and the loop ends.
            at = end + 1;
        }
        return servers;
    }();
    return table;
}

constexpr int MAX_REDIRECTS = 20;  // a redirect loop ends as the runtime ends one: it gives up

// Raises NavigationStarting; true when the client cancelled the navigation.
bool raise_starting(View* view, UINT64 id, const std::wstring& uri, bool user_initiated, bool redirected) {
    // Fresh arguments for each hop, so a cancel set in one hop does not carry over to another.
    auto* starting =
        make_object<StartingArgs>(STARTING_TABLE, STARTING_ARGS, {IID_ICoreWebView2NavigationStartingEventArgs});
    starting->uri = uri;
    starting->id = id;
    starting->user_initiated = user_initiated;
    starting->redirected = redirected;
    // Handlers run inside this call, so `cancel` has its final value when it returns.
    view->navigation_starting.raise(view, starting);
    const bool cancelled = starting->cancel != FALSE;
    // Written after the handlers ran, because it reports their decision. Lines for calls they made
    // come before it in the log.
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
    // The navigation was queued earlier; if the client closed the view in the meantime, no event
    // is raised and nothing is logged.
    if (view->closed) return;
    const UINT64 id = ++g_last_navigation;
    bool cancelled = raise_starting(view, id, starting_uri, user_initiated, false);
    std::wstring document = document_uri;
    // Rules apply only when the reported address is the document's own, which keeps
    // NavigateToString with its default data: address out. With rules a to b and b to c, a
    // navigation to a raises the event for a, b and c and loads c. After 20 redirects the loop
    // stops and the address reached is loaded.
    for (int hop = 0; !cancelled && starting_uri == document_uri && hop < MAX_REDIRECTS; ++hop) {
        const auto rule = redirects().find(document);
        if (rule == redirects().end()) break;
        document = rule->second;
        cancelled = raise_starting(view, id, document, user_initiated, true);
    }

    auto* completed =
        make_object<CompletedArgs>(COMPLETED_TABLE, COMPLETED_ARGS, {IID_ICoreWebView2NavigationCompletedEventArgs});
    completed->id = id;
    // A cancelled navigation leaves the source as it was and skips SourceChanged and
    // ContentLoading, but still ends with NavigationCompleted, so a client that waits for the end
    // gets it.
    if (cancelled) {
        completed->success = FALSE;
        completed->status = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    } else {
        // Looked up by the last redirect's address. An unreachable server in the middle of a chain
        // therefore has no effect when a rule leads on from it.
        const auto server = unreachable().find(document);
        const int failure = server == unreachable().end() ? 0 : server->second;
        // Set before SourceChanged is raised, so that a handler that calls get_Source sees the new
        // address. An address that fails becomes the source as well.
        view->source = document;
        auto* changed = make_object<SourceChangedArgs>(SOURCE_CHANGED_TABLE, SOURCE_CHANGED_ARGS,
                                                       {IID_ICoreWebView2SourceChangedEventArgs});
        view->source_changed.raise(view, changed);
        release(changed);
        auto* loading = make_object<ContentLoadingArgs>(CONTENT_LOADING_TABLE, CONTENT_LOADING_ARGS,
                                                        {IID_ICoreWebView2ContentLoadingEventArgs});
        loading->id = id;
        loading->error_page = failure != 0;  // the runtime's own error page
        view->content_loading.raise(view, loading);
        release(loading);
        if (failure != 0) {
            completed->success = FALSE;
            completed->status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(failure);
        }
    }
    // Raised for each outcome, as the last event of the navigation. If an earlier handler closed
    // the view, the list is empty by now and no handler is called, but the log line below is still
    // written.
    view->navigation_completed.raise(view, completed);
    log_event("navigation_completed", "\"id\":" + json(static_cast<long long>(id)) +
                                          ",\"success\":" + json(completed->success != FALSE) +
                                          ",\"status\":" + json(static_cast<int>(completed->status)));
    release(completed);
}

// What NavigationStarting reports for the document of a NavigateToString.
std::wstring html_starting_address() {
    const char* setting = std::getenv("WEBVIEW2_STANDIN_HTML_URI");
    return setting != nullptr ? to_wide(setting) : L"data:text/html;charset=utf-8;base64,PHA+PC9wPg==";
}

// Opens the methods that need a live object, whether view, controller or environment, each of
// which has a `closed` flag. It returns from the calling method itself. The thread is checked
// first, so a call from a wrong thread does not get to read the flag.
#define GUARD(view, method)                                   \
    do {                                                      \
        if (!on_ui_thread(method)) return RPC_E_WRONG_THREAD; \
        if ((view)->closed) return CLOSED;                    \
    } while (false)

HRESULT STDMETHODCALLTYPE view_get_settings(ICoreWebView2* This, ICoreWebView2Settings** out) {
    auto* self = object_of<View>(This);
    GUARD(self, "get_Settings");
    if (out == nullptr) return E_POINTER;
    // The client's own reference; the view keeps its first one.
    add_ref(self->settings);
    *out = reinterpret_cast<ICoreWebView2Settings*>(interface_of(self->settings));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_get_source(ICoreWebView2* This, LPWSTR* out) {
    auto* self = object_of<View>(This);
    // A closed view answers ERROR_INVALID_STATE, so a client has to read the address before Close.
    GUARD(self, "get_Source");
    if (out == nullptr) return E_POINTER;
    *out = task_string(self->source);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_navigate(ICoreWebView2* This, LPCWSTR uri) {
    auto* self = object_of<View>(This);
    GUARD(self, "Navigate");
    // Null and empty are the only addresses refused here; the others are taken as they are,
    // without a check of their form.
    if (uri == nullptr || *uri == L'\0') return E_INVALIDARG;
    log_call("navigate", "\"uri\":" + json(uri));
    // Copied, because the client's string need only last until this call returns, while the
    // navigation runs later.
    const std::wstring address = uri;
    // Keeps the view from reaching its last release before the queued navigation has run; the work
    // gives the reference back.
    add_ref(self);
    later([self, address] {
        run_navigation(self, address, address, true);
        release(self);
    });
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_navigate_to_string(ICoreWebView2* This, LPCWSTR html) {
    auto* self = object_of<View>(This);
    GUARD(self, "NavigateToString");
    // The limit is 2 MB counted in bytes of UTF-16, two per unit: 1,048,576 units pass and one
    // more is refused.
    if (html == nullptr || std::wcslen(html) * sizeof(wchar_t) > 2 * 1024 * 1024) return E_INVALIDARG;
    log_call("navigate_to_string", "\"html\":" + json(html));
    add_ref(self);
    // Only the view is carried along. The HTML has gone to the log, and no page is built from it.
    later([self] {
        run_navigation(self, html_starting_address(), L"about:blank", true);
        release(self);
    });
    return S_OK;
}

// The add_ and remove_ pair of one event. Adding is refused on a closed view; removing checks only
// the thread, so a client may tidy up after Close, when the lists are already empty and it simply
// gets S_OK.
#define HANDLER_SLOTS(list)                                                                                     \
    HRESULT STDMETHODCALLTYPE view_add_##list(ICoreWebView2* This, decltype(View::list)::handler_type* handler, \
                                              EventRegistrationToken* token) {                                  \
        auto* self = object_of<View>(This);                                                                     \
        GUARD(self, "add_" #list);                                                                              \
        return self->list.add(handler, token);                                                                  \
    }                                                                                                           \
    HRESULT STDMETHODCALLTYPE view_remove_##list(ICoreWebView2* This, EventRegistrationToken token) {           \
        if (!on_ui_thread("remove_" #list)) return RPC_E_WRONG_THREAD;                                          \
        return object_of<View>(This)->list.remove(token);                                                       \
    }
// One line per event of ICoreWebView2. DownloadStarting is not among them: its slots belong to
// ICoreWebView2_4 and need methods that take that interface.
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

HRESULT STDMETHODCALLTYPE view_add_script(ICoreWebView2* This, LPCWSTR script,
                                          ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    auto* self = object_of<View>(This);
    GUARD(self, "AddScriptToExecuteOnDocumentCreated");
    if (script == nullptr) return E_INVALIDARG;
    // The handler is optional. One that is given is checked before the script gets an id or a log
    // line.
    if (handler != nullptr && !answers(handler, IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                       "add_script_completed")) {
        return E_NOINTERFACE;
    }
    // The number is used up even when the step is made to fail below, so the next script's id
    // still moves on by one.
    const std::wstring id = std::to_wstring(self->next_script++);
    log_call("add_script", "\"id\":" + json(id) + ",\"script\":" + json(script));
    const HRESULT failed_now = failure_for("script_now", E_FAIL);
    if (FAILED(failed_now) && handler != nullptr) {
        // Called inside the client's own call, before it returns. No reference is needed for that,
        // as the caller holds the handler. A client that sets up its waiting state only after the
        // call misses this completion.
        handler->lpVtbl->Invoke(handler, failed_now, nullptr);
        return S_OK;
    }
    if (handler != nullptr) {
        // The client may drop its reference once the call returns; this one lasts until the
        // completion has run.
        handler->lpVtbl->AddRef(handler);
        // The id is captured by value. The pointer passed to Invoke is good only during that call,
        // so a client that needs the id later must copy it.
        later([handler, id] {
            handler->lpVtbl->Invoke(handler, S_OK, id.c_str());
            handler->lpVtbl->Release(handler);
        });
    }
    return S_OK;
}
// Logged and nothing more: the id is not checked against those given out, because scripts are not
// stored.
HRESULT STDMETHODCALLTYPE view_remove_script(ICoreWebView2* This, LPCWSTR id) {
    GUARD(object_of<View>(This), "RemoveScriptToExecuteOnDocumentCreated");
    log_call("remove_script", "\"id\":" + json(id));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_execute_script(ICoreWebView2* This, LPCWSTR script,
                                              ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    auto* self = object_of<View>(This);
    GUARD(self, "ExecuteScript");
    if (script == nullptr) return E_INVALIDARG;
    if (handler != nullptr &&
        !answers(handler, IID_ICoreWebView2ExecuteScriptCompletedHandler, "execute_script_completed")) {
        return E_NOINTERFACE;
    }
    // No script is run. The line pairs the text with the address current at the time of the call,
    // so a test can see which document it was meant for.
    log_call("execute_script", "\"script\":" + json(script) + ",\"source\":" + json(self->source));
    if (handler != nullptr) {
        handler->lpVtbl->AddRef(handler);
        later([handler] {
            // Every script yields the JSON text null, as one without a value does in a browser.
            handler->lpVtbl->Invoke(handler, S_OK, L"null");
            handler->lpVtbl->Release(handler);
        });
    }
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_reload(ICoreWebView2* This) {
    auto* self = object_of<View>(This);
    GUARD(self, "Reload");
    log_call("reload");
    add_ref(self);
    // Reads the address when the work runs, not when Reload is called, so a navigation queued
    // before it has already changed the source. It counts as not user initiated and follows the
    // redirect rules afresh.
    later([self] {
        run_navigation(self, self->source, self->source, false);
        release(self);
    });
    return S_OK;
}
// There is no page to receive the message; the log line is the whole effect. The same goes for the
// string variant below.
HRESULT STDMETHODCALLTYPE view_post_json(ICoreWebView2* This, LPCWSTR value) {
    GUARD(object_of<View>(This), "PostWebMessageAsJson");
    log_call("post_web_message_as_json", "\"json\":" + json(value));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE view_post_string(ICoreWebView2* This, LPCWSTR value) {
    GUARD(object_of<View>(This), "PostWebMessageAsString");
    log_call("post_web_message_as_string", "\"text\":" + json(value));
    return S_OK;
}
// Gives 0 when the environment runs no browser process. After that process has failed the view is
// closed, so a client that wants to wait for its end must have asked for the id before.
HRESULT STDMETHODCALLTYPE view_browser_process_id(ICoreWebView2* This, UINT32* out) {
    auto* self = object_of<View>(This);
    GUARD(self, "get_BrowserProcessId");
    *out = self->environment != nullptr ? self->environment->browser_process_id : 0;
    return S_OK;
}
// Only logged: a navigation that is already queued still runs to its end.
HRESULT STDMETHODCALLTYPE view_stop(ICoreWebView2* This) {
    GUARD(object_of<View>(This), "Stop");
    log_call("stop");
    return S_OK;
}

// Serves two purposes: the table make_object accepts for a View, and the front part of
// VIEW4_TABLE, which the objects really use.
const auto VIEW_TABLE = [] {
    auto table = stub_table<ICoreWebView2, VIEW>();
    table.get_Settings = view_get_settings;
    table.get_Source = view_get_source;
    table.Navigate = view_navigate;
    table.NavigateToString = view_navigate_to_string;
    table.add_NavigationStarting = view_add_navigation_starting;
    table.remove_NavigationStarting = view_remove_navigation_starting;
    table.add_ContentLoading = view_add_content_loading;
    table.remove_ContentLoading = view_remove_content_loading;
    table.add_SourceChanged = view_add_source_changed;
    table.remove_SourceChanged = view_remove_source_changed;
    table.add_HistoryChanged = view_add_history_changed;
    table.remove_HistoryChanged = view_remove_history_changed;
    table.add_NavigationCompleted = view_add_navigation_completed;
    table.remove_NavigationCompleted = view_remove_navigation_completed;
    table.add_PermissionRequested = view_add_permission_requested;
    table.remove_PermissionRequested = view_remove_permission_requested;
    table.add_ProcessFailed = view_add_process_failed;
    table.remove_ProcessFailed = view_remove_process_failed;
    table.AddScriptToExecuteOnDocumentCreated = view_add_script;
    table.RemoveScriptToExecuteOnDocumentCreated = view_remove_script;
    table.ExecuteScript = view_execute_script;
    table.Reload = view_reload;
    table.PostWebMessageAsJson = view_post_json;
    table.PostWebMessageAsString = view_post_string;
    table.add_WebMessageReceived = view_add_web_message_received;
    table.remove_WebMessageReceived = view_remove_web_message_received;
    table.get_BrowserProcessId = view_browser_process_id;
    table.Stop = view_stop;
    table.add_NewWindowRequested = view_add_new_window_requested;
    table.remove_NewWindowRequested = view_remove_new_window_requested;
    return table;
}();

// ICoreWebView2_4: the slots of ICoreWebView2 as above, then DownloadStarting of ICoreWebView2_4;
// the slots of ICoreWebView2_2 and _3 log as unimplemented.
HRESULT STDMETHODCALLTYPE view_add_download_starting(ICoreWebView2_4* This,
                                                     ICoreWebView2DownloadStartingEventHandler* handler,
                                                     EventRegistrationToken* token) {
    // Cast directly, because object_of would not compile here: View is declared as the shorter
    // ICoreWebView2, and the check refuses an interface with more slots.
    auto* self = reinterpret_cast<View*>(This);
    GUARD(self, "add_DownloadStarting");
    return self->download_starting.add(handler, token);
}
HRESULT STDMETHODCALLTYPE view_remove_download_starting(ICoreWebView2_4* This, EventRegistrationToken token) {
    // As for the other events, a closed view is no reason to refuse a removal.
    if (!on_ui_thread("remove_DownloadStarting")) return RPC_E_WRONG_THREAD;
    return reinterpret_cast<View*>(This)->download_starting.remove(token);
}
const auto VIEW4_TABLE = [] {
    auto table = stub_table<ICoreWebView2_4, VIEW>();
    static_assert(sizeof VIEW_TABLE <= sizeof table);
    // The slots of ICoreWebView2 come first in ICoreWebView2_4, so copying them to the front puts
    // each in its place; those after them keep their stubs. VIEW_TABLE has to be defined above
    // this one, since globals of one source file are set up in the order they are written.
    std::memcpy(&table, &VIEW_TABLE, sizeof VIEW_TABLE);
    table.add_DownloadStarting = view_add_download_starting;
    table.remove_DownloadStarting = view_remove_download_starting;
    return table;
}();

// ------------------------------------------------------------------------------------ the controller

// Stands for the browser's window: a child of the client's window painted in the background colour.
struct Controller : Served<ICoreWebView2Controller2> {
    HWND parent = nullptr;
    // Destroyed by Close. The other methods that use it are guarded by `closed` and so do not
    // touch it afterwards.
    HWND child = nullptr;
    RECT bounds{};
    BOOL visible = TRUE;
    double zoom = 1.0;
    // Alpha, red, green and blue, in that order: opaque white until the client chooses a colour.
    COREWEBVIEW2_COLOR background{255, 255, 255, 255};
    // Keeps the reference the view was made with. get_CoreWebView2 gives the client one more each
    // time.
    View* view = nullptr;
    bool closed = false;
};

constexpr wchar_t CHILD_CLASS[] = L"WebView2StandInChild";

LRESULT CALLBACK child_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The messages sent while the window is being created go to the default procedure, so the
    // controller's pointer, stored only after creation, is not needed before the first paint.
    if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
    auto* self = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // Made from the colour held at this moment, so a repaint is enough to show a change. Alpha
    // plays no part in it. The brush is deleted after use, since each paint makes a new one.
    HBRUSH brush = CreateSolidBrush(RGB(self->background.R, self->background.G, self->background.B));
    FillRect(dc, &paint.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
}

// Each edge is a LONG, for which json has no overload of its own, hence the casts to int.
std::string rect_fields(const RECT& rect) {
    return "\"left\":" + json(static_cast<int>(rect.left)) + ",\"top\":" + json(static_cast<int>(rect.top)) +
           ",\"right\":" + json(static_cast<int>(rect.right)) + ",\"bottom\":" + json(static_cast<int>(rect.bottom));
}

HRESULT STDMETHODCALLTYPE controller_get_visible(ICoreWebView2Controller2* This, BOOL* out) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "get_IsVisible");
    *out = self->visible;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_visible(ICoreWebView2Controller2* This, BOOL value) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "put_IsVisible");
    self->visible = value;
    // Shows the window without activating it, so making the view visible does not take activation
    // from the client's window.
    ShowWindow(self->child, value ? SW_SHOWNA : SW_HIDE);
    log_call("put_is_visible", "\"value\":" + json(value != 0));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_bounds(ICoreWebView2Controller2* This, RECT* out) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "get_Bounds");
    *out = self->bounds;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(ICoreWebView2Controller2* This, RECT bounds) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "put_Bounds");
    self->bounds = bounds;
    // The rectangle holds edges while MoveWindow wants a size: left 10 and right 810 make a width
    // of 800. Positions are relative to the parent, since this is a child window.
    MoveWindow(self->child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    log_call("put_bounds", rect_fields(bounds));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_zoom(ICoreWebView2Controller2* This, double* out) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "get_ZoomFactor");
    *out = self->zoom;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_zoom(ICoreWebView2Controller2* This, double value) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "put_ZoomFactor");
    self->zoom = value;
    log_call("put_zoom_factor", "\"value\":" + std::to_string(value));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_move_focus(ICoreWebView2Controller2* This, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "MoveFocus");
    // Moves the real keyboard focus to the child window, so a client that watches its own focus
    // messages sees the loss. The reason is only logged.
    SetFocus(self->child);
    log_call("move_focus", "\"reason\":" + json(static_cast<int>(reason)));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_parent(ICoreWebView2Controller2* This, HWND* out) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "get_ParentWindow");
    *out = self->parent;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_parent(ICoreWebView2Controller2* This, HWND parent) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "put_ParentWindow");
    self->parent = parent;
    // The child window moves along, keeping its position relative to the new parent.
    SetParent(self->child, parent);
    log_call("put_parent_window");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_notify_moved(ICoreWebView2Controller2* This) {
    GUARD(object_of<Controller>(This), "NotifyParentWindowPositionChanged");
    log_call("notify_parent_window_position_changed");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_close(ICoreWebView2Controller2* This) {
    auto* self = object_of<Controller>(This);
    if (!on_ui_thread("Close")) return RPC_E_WRONG_THREAD;
    // GUARD is not used here, because a second Close is no error: it gives S_OK and leaves no
    // second line in the log.
    if (self->closed) return S_OK;
    self->closed = true;
    // Both flags are set before the handlers are let go. Releasing the last reference can run the
    // client's destructors, and calls they make on the view are then refused. Work still in the
    // queue sees the flag too and raises no navigation events.
    self->view->closed = true;
    self->view->drop_handlers();
    DestroyWindow(self->child);
    log_call("close");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_view(ICoreWebView2Controller2* This, ICoreWebView2** out) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "get_CoreWebView2");
    if (out == nullptr) return E_POINTER;
    // The client's own reference. After Close the guard refuses this method, but a view obtained
    // earlier can still be called and answers as closed.
    add_ref(self->view);
    *out = interface_of(self->view);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_background(ICoreWebView2Controller2* This, COREWEBVIEW2_COLOR* out) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "get_DefaultBackgroundColor");
    *out = self->background;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_background(ICoreWebView2Controller2* This, COREWEBVIEW2_COLOR colour) {
    auto* self = object_of<Controller>(This);
    GUARD(self, "put_DefaultBackgroundColor");
    // Only fully transparent and fully opaque are taken. Anything between, such as 128, is
    // refused, and the earlier colour stays.
    if (colour.A != 0 && colour.A != 255) return E_INVALIDARG;
    self->background = colour;
    // Asks for a repaint, in which child_procedure reads the new colour.
    InvalidateRect(self->child, nullptr, TRUE);
    log_call("put_default_background_color", "\"a\":" + json(colour.A) + ",\"r\":" + json(colour.R) +
                                                 ",\"g\":" + json(colour.G) + ",\"b\":" + json(colour.B));
    return S_OK;
}
const auto CONTROLLER_TABLE = [] {
    auto table = stub_table<ICoreWebView2Controller2, CONTROLLER>();
    table.get_IsVisible = controller_get_visible;
    table.put_IsVisible = controller_put_visible;
    table.get_Bounds = controller_get_bounds;
    table.put_Bounds = controller_put_bounds;
    table.get_ZoomFactor = controller_get_zoom;
    table.put_ZoomFactor = controller_put_zoom;
    table.MoveFocus = controller_move_focus;
    table.get_ParentWindow = controller_get_parent;
    table.put_ParentWindow = controller_put_parent;
    table.NotifyParentWindowPositionChanged = controller_notify_moved;
    table.Close = controller_close;
    table.get_CoreWebView2 = controller_get_view;
    table.get_DefaultBackgroundColor = controller_get_background;
    table.put_DefaultBackgroundColor = controller_put_background;
    return table;
}();

// ------------------------------------------------------------------------------------ the environment

HRESULT STDMETHODCALLTYPE environment_create_controller(
    ICoreWebView2Environment* This, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    auto* self = object_of<Environment>(This);
    // The environment counts as closed once its browser process has failed, so the client needs a
    // new environment before it can have another controller.
    GUARD(self, "CreateCoreWebView2Controller");
    if (handler == nullptr) return E_POINTER;
    if (!answers(handler, IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "controller_completed")) {
        return E_NOINTERFACE;
    }
    // Checked during the call, so a bad window is reported at once and leaves no create_controller
    // line. It is not checked again when the queued work runs.
    if (!IsWindow(parent)) return E_INVALIDARG;
    log_call("create_controller", "\"parent\":" + json(static_cast<long long>(reinterpret_cast<intptr_t>(parent))));
    // The handler and the environment are both held until the completion has run; the work
    // releases them at its end, on success and on failure alike.
    handler->lpVtbl->AddRef(handler);
    add_ref(self);
    later([self, parent, handler] {
        // Decided when the completion runs, not during the call: the client has S_OK from the call
        // by then and learns of the failure only through its handler.
        const HRESULT failed = failure_for("controller", E_ACCESSDENIED);
        if (FAILED(failed)) {
            log_event("controller_completed", "\"result\":" + json(static_cast<int>(failed)));
            handler->lpVtbl->Invoke(handler, failed, nullptr);
        } else {
            auto* controller = make_object<Controller>(CONTROLLER_TABLE, CONTROLLER,
                                                       {IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2});
            controller->parent = parent;
            // make_object wants a table of the type View is declared with, so the shorter one is
            // passed and replaced on the next line. The object must not reach the client in
            // between.
            controller->view = make_object<View>(
                VIEW_TABLE, VIEW, {IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3, IID_ICoreWebView2_4});
            controller->view->vtable = &VIEW4_TABLE;  // ICoreWebView2's slots first
            controller->view->environment = self;
            // Set before the handler is called. From here on commands go to this view, and one
            // made earlier no longer receives any.
            g_view = controller->view;
            // Created visible but with no size: nothing can be seen until the client calls
            // put_Bounds. The class and the module handle must match those registered in start_up.
            controller->child = CreateWindowExW(0, CHILD_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
                                                0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
            // child_procedure takes the controller from here when it paints.
            SetWindowLongPtrW(controller->child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
            // Logged before the call here, unlike navigation events, so the lines for what the
            // client does in its handler follow this one.
            log_event("controller_completed", "\"result\":0");
            handler->lpVtbl->Invoke(handler, S_OK,
                                    reinterpret_cast<ICoreWebView2Controller*>(interface_of(controller)));
            release(controller);  // the client holds its own reference now, if it took one
        }
        handler->lpVtbl->Release(handler);
        release(self);
    });
    return S_OK;
}
const auto ENVIRONMENT_TABLE = [] {
    auto table = stub_table<ICoreWebView2Environment, ENVIRONMENT>();
    table.CreateCoreWebView2Controller = environment_create_controller;
    return table;
}();

// ------------------------------------------------------------------------------------ commands

// The first word of `rest`, which keeps what follows the space.
std::string take_word(std::string& rest) {
    const size_t space = rest.find(' ');
    // Without a space `space` is npos, and substr takes the whole text. Exactly one space is
    // removed: "message - hi" gives "message" and "- hi", and a second space before a text would
    // stay part of the text.
    std::string word = rest.substr(0, space);
    rest = space == std::string::npos ? "" : rest.substr(space + 1);
    return word;
}

// Returns nothing, so run_command can write `return refuse(...)`: the command ends there and gets
// no "done" as well.
void refuse(const std::string& verb, const std::string& why) {
    log_event("refused", "\"command\":" + json(verb) + ",\"why\":" + json(why));
}

void post_message(View* view, const std::string& verb, std::string rest) {
    const std::string source = take_word(rest);
    auto* args = make_object<MessageArgs>(MESSAGE_TABLE, MESSAGE_ARGS, {IID_ICoreWebView2WebMessageReceivedEventArgs});
    // A source other than "-" lets a test pretend that a document at another address posted the
    // message; the view's own source does not change.
    args->source = source == "-" ? view->source : to_wide(source);
    args->is_string = verb == "message";
    // Applied to message_json too, so a backslash that belongs to the JSON has to be doubled in
    // the command.
    const std::wstring text = to_wide(unescape(rest));
    args->as_string = args->is_string ? text : L"";
    // A string is quoted again as JSON: hi becomes "hi" with its quotes. For message_json the text
    // is passed on as it came, without a check that it is valid JSON.
    args->as_json = args->is_string ? to_wide(json(unescape(rest))) : text;
    // With web messages turned off by the client no event is raised, but the command is still
    // answered with "done".
    if (view->settings->values[SETTING_SLOT(IsWebMessageEnabled)]) view->web_message_received.raise(view, args);
    release(args);
}

void request_new_window(View* view, const std::string& rest) {
    auto* args =
        make_object<NewWindowArgs>(NEW_WINDOW_TABLE, NEW_WINDOW_ARGS, {IID_ICoreWebView2NewWindowRequestedEventArgs});
    args->uri = to_wide(unescape(rest));
    view->new_window_requested.raise(view, args);
    // Read after the handlers returned, so the line shows what they decided together.
    log_event("new_window_outcome", "\"uri\":" + json(args->uri) + ",\"handled\":" + json(args->handled != FALSE) +
                                        ",\"new_window_set\":" + json(args->new_window_set));
    release(args);
}

void request_permission(View* view, std::string rest) {
    auto* args =
        make_object<PermissionArgs>(PERMISSION_TABLE, PERMISSION_ARGS, {IID_ICoreWebView2PermissionRequestedEventArgs});
    // Takes the first word off `rest`, so it has to come before the address is read from what is
    // left.
    args->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(std::atoi(take_word(rest).c_str()));
    args->uri = to_wide(unescape(rest));
    view->permission_requested.raise(view, args);
    log_event("permission_outcome", "\"kind\":" + json(static_cast<int>(args->kind)) + ",\"state\":" +
                                        json(static_cast<int>(args->state)) + ",\"deferred\":" + json(args->deferred));
    release(args);
}

void fail_process(View* view, const std::string& rest) {
    auto* args = make_object<ProcessFailedArgs>(PROCESS_FAILED_TABLE, PROCESS_FAILED_ARGS,
                                                {IID_ICoreWebView2ProcessFailedEventArgs});
    args->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(std::atoi(rest.c_str()));
    if (args->kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        // Set before the event is raised, so a handler that calls the view gets the error of a
        // closed one. The handlers are not dropped, or the event below would reach nobody.
        // Failures of other kinds leave view and environment usable.
        view->closed = true;
        if (view->environment != nullptr) {
            view->environment->closed = true;
            // The delay starts running before the client hears of the failure. With a long enough
            // one, an environment that the handler creates on the same folder finds it still in
            // use.
            end_browser_process(view->environment);
        }
    }
    view->process_failed.raise(view, args);
    release(args);
}

// download <name> <total> <uri>: the page starts a download of <total> bytes (0: of no size
// given); the outcome is logged. The runtime raises DownloadStarting for the top-level view.
void start_download(View* view, std::string rest) {
    const std::string name = take_word(rest);
    auto* download = make_object<Download>(DOWNLOAD_TABLE, DOWNLOAD, {IID_ICoreWebView2DownloadOperation});
    // The size is taken off first and the rest is the address, which may therefore hold spaces.
    download->total = std::atoll(take_word(rest).c_str());
    download->uri = to_wide(unescape(rest));
    // The map takes over the reference from make_object, so there is no release for the download
    // at the end, only for the arguments.
    g_downloads[name] = download;
    auto* args = make_object<DownloadStartingArgs>(DOWNLOAD_STARTING_TABLE, DOWNLOAD_STARTING_ARGS,
                                                   {IID_ICoreWebView2DownloadStartingEventArgs});
    args->download = download;
    view->download_starting.raise(view, args);
    // A cancelled download is marked as interrupted without raising StateChanged. It stays in the
    // map under its name.
    if (args->cancel) download->state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    log_event("download_starting", "\"name\":" + json(name) + ",\"cancelled\":" + json(args->cancel != FALSE) +
                                       ",\"handled\":" + json(args->handled != FALSE));
    release(args);
}

// download_progress <name> <bytes>: so many bytes of it have arrived.
void advance_download(Download* download, const std::string& rest) {
    // Replaces the count: after 100 and then 250 the client reads 250, not 350. The value is not
    // compared with the total.
    download->received = std::atoll(rest.c_str());
    download->bytes_received_changed.raise_bare(download);
}

// download_end <name> completed|interrupted
void end_download(Download* download, const std::string& rest) {
    download->state =
        rest == "completed" ? COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED : COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    // Filled up before the event, so a client that reads the count in StateChanged finds it
    // complete. No BytesReceivedChanged is raised for the jump. An interrupted download, or one of
    // unknown size, keeps its last count.
    if (rest == "completed" && download->total > 0) download->received = download->total;
    download->state_changed.raise_bare(download);
}

// Runs one command on the UI thread. Handlers are called inside it, so "done" is written after
// they have returned; whatever they ask for in turn, such as a navigation, is queued and comes
// after that line.
void run_command(const std::string& line) {
    std::string rest = line;
    const std::string verb = take_word(rest);
    if (verb == "ping") {
        log_event("done", "\"command\":\"ping\"");
        return;
    }
    // Handled before the check for a view, like unreachable and ping, so a test can set up its
    // servers before the client has made a controller.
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
        // Zero takes the address off the list, which also means a failure with the status 0 cannot
        // be asked for.
        if (status == 0) {
            unreachable().erase(address);
        } else {
            unreachable()[address] = status;
        }
        log_event("done", "\"command\":\"unreachable\"");
        return;
    }
    View* view = g_view;
    // Checked once for all remaining commands. A view closed by Close or by a failed browser
    // process refuses them until a new controller is made.
    if (view == nullptr || view->closed) return refuse(verb, "no view");
    if (verb == "message" || verb == "message_json") {
        post_message(view, verb, rest);
    } else if (verb == "new_window") {
        request_new_window(view, rest);
    } else if (verb == "permission") {
        request_permission(view, rest);
    } else if (verb == "navigate") {
        const std::wstring address = to_wide(unescape(rest));
        // Run directly and not queued again, so NavigationCompleted has been raised before the
        // command is answered.
        run_navigation(view, address, address, false);
    } else if (verb == "process_failed") {
        fail_process(view, rest);
    } else if (verb == "download") {
        start_download(view, rest);
    } else if (verb == "download_progress" || verb == "download_end") {
        // take_word removes the name, which leaves the byte count or the outcome in `rest` for
        // both commands.
        const auto found = g_downloads.find(take_word(rest));
        if (found == g_downloads.end()) return refuse(verb, "no such download");
        if (verb == "download_progress") {
            advance_download(found->second, rest);
        } else {
            // Checked before end_download, which would take any word other than "completed" as an
            // interruption.
            if (rest != "completed" && rest != "interrupted") return refuse(verb, "completed or interrupted");
            end_download(found->second, rest);
        }
    } else {
        return refuse(verb, "unknown command");
    }
    log_event("done", "\"command\":" + json(verb));
}

DWORD WINAPI read_commands(void*) {
    // Holds what has come in but does not yet end in a line feed: a command may arrive in pieces,
    // "pi" and then "ng", and one read may bring several commands.
    std::string pending;
    char buffer[4096];
    int got = 0;
    // Zero means the test closed the connection, a negative value an error. Either ends the
    // thread; commands queued before that still run.
    while ((got = recv(g_control, buffer, sizeof buffer, 0)) > 0) {
        pending.append(buffer, static_cast<size_t>(got));
        size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Drops a carriage return, so that lines may also end in CR LF.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Only queued here: commands use the view and call client handlers, which belongs on
            // the UI thread. The line is copied into the work, since this variable is gone by the
            // time it runs.
            later([line] { run_command(line); });
        }
    }
    return 0;
}

// ------------------------------------------------------------------------------------ start-up

void open_log() {
    const char* path = std::getenv("WEBVIEW2_STANDIN_LOG");
    if (path == nullptr) return;
    // Opened for appending and without clearing, so several runs can share one log, and with
    // sharing allowed, so the test can read it while the client runs. If opening fails the handle
    // stays invalid and the log file is simply left out.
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
    // A wrong address or a failed start of Winsock ends the function quietly: the client runs on
    // without a control connection.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(std::atoi(text.c_str() + colon + 1)));
    // Accepts only an IPv4 address in numbers; a host name such as localhost does not get past
    // this.
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &peer.sin_addr) != 1) return;
    // A failed attempt is written down and tried again: without the connection the test waits
    // for one that never comes.
    for (int attempt = 1; g_control == INVALID_SOCKET && attempt <= CONTROL_CONNECT_ATTEMPTS; ++attempt) {
        // Not inheritable, so a process the client starts cannot hold the connection open after
        // the client has ended.
        const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (socket != INVALID_SOCKET && connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
            g_control = socket;
            break;
        }
        // The error is read before closesocket, which could replace it. There is no connection
        // yet, so the line reaches only the log file.
        log_call("control_connect_failed",
                 "\"attempt\":" + std::to_string(attempt) + ",\"error\":" + std::to_string(WSAGetLastError()));
        if (socket != INVALID_SOCKET) closesocket(socket);
        Sleep(CONTROL_CONNECT_PAUSE_MS);
    }
    if (g_control == INVALID_SOCKET) return;
    // Started only once g_control is set, because the thread reads from it straight away.
    CloseHandle(CreateThread(nullptr, 0, read_commands, nullptr, 0, nullptr));
}

// Once, on the thread of the first environment creation, which becomes the UI thread.
void start_up() {
    // Set first: every later check of the calling thread compares with it.
    g_ui_thread = GetCurrentThreadId();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW pump{};
    pump.lpfnWndProc = pump_procedure;
    pump.hInstance = instance;
    pump.lpszClassName = L"WebView2StandInPump";
    RegisterClassW(&pump);
    // A message-only window: it is not shown and gets no broadcasts, and serves only to bring
    // WM_STANDIN_RUN to this thread. It must exist before connect_control, whose thread posts to
    // it as soon as a command arrives.
    g_pump = CreateWindowExW(0, pump.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    WNDCLASSW child{};
    child.lpfnWndProc = child_procedure;
    child.hInstance = instance;
    child.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    child.lpszClassName = CHILD_CLASS;
    RegisterClassW(&child);
    // Opened before connecting, so that failed attempts to connect can be written down.
    open_log();
    connect_control();
}

// Reads the client's options object through its slots, later, as the runtime does: a client that
// let the object go too early shows.
void read_options(ICoreWebView2EnvironmentOptions* options) {
    // Start as null, so a getter that fails without setting its string shows as null in the log,
    // and freeing it does nothing.
    wchar_t* arguments = nullptr;
    wchar_t* language = nullptr;
    wchar_t* version = nullptr;
    BOOL single_sign_on = FALSE;
    const HRESULT got_arguments = options->lpVtbl->get_AdditionalBrowserArguments(options, &arguments);
    const HRESULT got_language = options->lpVtbl->get_Language(options, &language);
    const HRESULT got_version = options->lpVtbl->get_TargetCompatibleBrowserVersion(options, &version);
    const HRESULT got_sign_on = options->lpVtbl->get_AllowSingleSignOnUsingOSPrimaryAccount(options, &single_sign_on);
    // Checks the identity of the object as answers() does for handlers, but only reports it: an
    // options object that fails here is noted with query_interface_ok false and the environment is
    // still made.
    void* same = nullptr;
    const HRESULT asked = options->lpVtbl->QueryInterface(options, IID_ICoreWebView2EnvironmentOptions, &same);
    const bool all_read =
        SUCCEEDED(got_arguments) && SUCCEEDED(got_language) && SUCCEEDED(got_version) && SUCCEEDED(got_sign_on);
    log_call("environment_options",
             "\"additional_browser_arguments\":" + json(arguments) + ",\"language\":" + json(language) +
                 ",\"target_compatible_browser_version\":" + json(version) +
                 ",\"allow_single_sign_on\":" + json(single_sign_on != FALSE) + ",\"getters_ok\":" + json(all_read) +
                 ",\"query_interface_ok\":" + json(SUCCEEDED(asked) && same == options));
    // Balances the reference QueryInterface added.
    if (same != nullptr) options->lpVtbl->Release(options);
    // The getters return strings made with CoTaskMemAlloc, which the caller has to free.
    CoTaskMemFree(arguments);
    CoTaskMemFree(language);
    CoTaskMemFree(version);
}

}  // namespace
}  // namespace standin

extern "C" HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    using namespace standin;
    APTTYPE apartment;
    APTTYPEQUALIFIER qualifier;
    // Asks for the apartment without changing it, so a client that forgot to initialize COM is not
    // helped along by accident.
    const HRESULT com = CoGetApartmentType(&apartment, &qualifier);
    if (com == CO_E_NOTINITIALIZED) return CO_E_NOTINITIALIZED;
    // Single-threaded apartments pass, the process's main one included; the multi-threaded and the
    // neutral one are refused.
    if (SUCCEEDED(com) && (apartment == APTTYPE_MTA || apartment == APTTYPE_NA)) return RPC_E_CHANGED_MODE;
    if (handler == nullptr) return E_POINTER;
    // Comes after the checks above, so a refused call does not fix its thread as the UI thread.
    // The first call that gets here does, and later calls from other threads are turned away on
    // the next line.
    if (g_pump == nullptr) start_up();
    if (!on_ui_thread("CreateCoreWebView2EnvironmentWithOptions")) return RPC_E_WRONG_THREAD;
    log_call("create_environment", "\"browser_folder\":" + json(browser_folder) + ",\"user_data_folder\":" +
                                       json(user_data_folder) + ",\"options\":" + json(options != nullptr));
    const HRESULT refused = failure_for("environment_call", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The call itself fails, as when no runtime is installed: the handler is not called at all,
    // neither now nor later.
    if (FAILED(refused)) return refused;
    if (!answers(handler, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, "environment_completed")) {
        return E_NOINTERFACE;
    }
    // Both objects are used from the message loop, after this call has returned, so each gets a
    // reference that the work gives back.
    handler->lpVtbl->AddRef(handler);
    if (options != nullptr) options->lpVtbl->AddRef(options);
    // Copied for the same reason: the client's string need not outlive the call.
    const std::wstring folder = user_data_folder != nullptr ? user_data_folder : L"";
    later([handler, options, folder] {
        if (options != nullptr) {
            // Read before the outcome is decided, so the options appear in the log even when the
            // environment then fails.
            read_options(options);
            options->lpVtbl->Release(options);
        }
        HRESULT failed = failure_for("environment", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        // A failure set by the test comes first; the folder is looked at only when there is none.
        // Nothing waits for the folder, so the client has to try again once the old process is
        // gone.
        if (SUCCEEDED(failed) && folder_in_use(folder)) failed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        if (FAILED(failed)) {
            log_event("environment_completed", "\"result\":" + json(static_cast<int>(failed)));
            handler->lpVtbl->Invoke(handler, failed, nullptr);
        } else {
            auto* environment =
                make_object<Environment>(ENVIRONMENT_TABLE, ENVIRONMENT, {IID_ICoreWebView2Environment});
            environment->user_data_folder = folder;
            // Started before the handler is called, so the folder counts as in use from the moment
            // the client has its environment.
            if (browser_exit_delay() >= 0) start_browser_process(environment);
            log_event("environment_completed", "\"result\":0");
            handler->lpVtbl->Invoke(handler, S_OK, interface_of(environment));
            // Leaves the environment to the client: if the handler took no reference, "released"
            // is logged here and a later call through the pointer shows as after_release.
            release(environment);
        }
        handler->lpVtbl->Release(handler);
    });
    return S_OK;
}
