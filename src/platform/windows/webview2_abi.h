/*
 * Gives COM objects a C-style layout, so calls in either direction find the right function pointer
 * by position alone. Control starts at the loader function declared last, which takes the options
 * and a handler; that handler's Invoke receives the Environment, whose one typed method takes a
 * second handler for the Controller. The Controller hands out the CoreWebView, which hands out its
 * Settings and reports events through further handlers, each with an argument object. The order of
 * fields in each vtable struct is the contract: add, remove or swap one and the slots after it
 * move.
 */
#pragma once
// Our own declarations of the part of the WebView2 COM interfaces that the kit uses: no SDK header
// exists on the build machines. Each interface is a pointer to an explicit vtable struct, so that
// every slot the kit calls or implements can be pinned to its number at compile time (the
// static_asserts at the end): a slot shifted by one would otherwise compile and silently call the
// wrong method. Slots the kit does not use are kept, by name, as plain pointers.
//
// Calls go through the vtable: `view->vtbl->Navigate(view, address)`. Every method is __stdcall
// (the only convention on x64) and returns HRESULT; BOOL and the enums are 32 bits.

#include <windows.h>
#include <eventtoken.h>

#include <cstddef>
#include <cstdint>

namespace tavi::platform::webview2 {

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" as a GUID, at compile time.
constexpr GUID iid_from(const char (&text)[37]) {
    // Expects a hex digit and checks nothing. OR-ing 0x20 folds upper case to lower, so 'B' (0x42)
    // becomes 0x62, and 0x62 - 0x61 + 10 = 11.
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Reads `count` hex digits starting at index `at`, most significant first. For "0319" at index
    // 9 the value runs 0, 3, 0x31, 0x319. The longest field read here has 8 digits, well within 64
    // bits.
    auto field = [&](int at, int count) {
        uint64_t value = 0;
        for (int i = 0; i < count; ++i) value = value * 16 + static_cast<uint64_t>(digit(text[at + i]));
        return value;
    };
    // The offsets step over the dashes at 8, 13 and 18. The casts are needed because braces reject
    // narrowing from uint64_t, and the empty braces zero Data4 before the loop below fills it.
    GUID id{static_cast<unsigned long>(field(0, 8)), static_cast<unsigned short>(field(9, 4)),
            static_cast<unsigned short>(field(14, 4)), {}};
    // Index of the first digit of each Data4 byte. Two bytes come from the fourth group and six
    // from the fifth; the jump from 21 to 24 skips the dash at 23. The last byte uses indexes 34
    // and 35, and 36 is the terminator.
    const int bytes[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    // Data4 is an array of bytes in written order, so a group "A296" gives 0xA2 and then 0x96,
    // with no swapping.
    for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<unsigned char>(field(bytes[i], 2));
    return id;
}

// The parameter type of iid_from accepts only 36 characters plus the terminator, so a literal of
// another length does not compile. A mistyped digit does compile, and shows up only when
// QueryInterface fails at run time.
inline constexpr GUID IID_Environment = iid_from("B96D755E-0319-4E92-A296-23436F46A1FC");
inline constexpr GUID IID_EnvironmentOptions = iid_from("2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5");
inline constexpr GUID IID_Controller = iid_from("4D00C0D1-9434-4EB6-8078-8697A560334F");
// Shares the Controller struct with the IID above. Only a pointer obtained for this IID may use
// the background colour slots.
inline constexpr GUID IID_Controller2 = iid_from("C979903E-D4CA-4228-92EB-47EE3FA96EAB");
inline constexpr GUID IID_WebView = iid_from("76ECEACB-0462-4D94-AC83-423A6793775E");
inline constexpr GUID IID_Settings = iid_from("E562E4F0-D7FA-43AC-8D71-C05150499F00");
// There is no constant for version 2, because no slot of that version is typed for calling below;
// version 3 includes it.
inline constexpr GUID IID_Settings3 = iid_from("FDB5AB74-AF33-4854-84F0-0A631DEB5EBA");
inline constexpr GUID IID_Settings4 = iid_from("CB56846C-4168-4D53-B04F-03B6D6796FF2");
inline constexpr GUID IID_Settings5 = iid_from("183E7052-1D03-43A0-AB99-98E043B66B39");
inline constexpr GUID IID_Settings6 = iid_from("11CB3ACD-9BC8-43B8-83BF-F40753714F87");

// A handler's QueryInterface must recognise its own one of these besides IUnknown. The IID matters
// more than usual here: methods below take a plain Handler*, so the compiler does not notice when
// a handler of the wrong kind is passed.
inline constexpr GUID IID_EnvironmentCompletedHandler = iid_from("4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D");
inline constexpr GUID IID_ControllerCompletedHandler = iid_from("6C4819F3-C9B7-4260-8127-C9F5BDE7F68C");
inline constexpr GUID IID_WebMessageReceivedHandler = iid_from("57213F19-00E6-49FA-8E07-898EA01ECBD2");
inline constexpr GUID IID_NewWindowRequestedHandler = iid_from("D4C185FE-C81C-4989-97AF-2D3FA7AB5651");
inline constexpr GUID IID_PermissionRequestedHandler = iid_from("15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD");
inline constexpr GUID IID_AddScriptCompletedHandler = iid_from("B99369F3-9B11-47B5-BC6F-8E7895FCEA17");
inline constexpr GUID IID_ExecuteScriptCompletedHandler = iid_from("49511172-CC67-4BCA-9923-137112F4C4CC");
inline constexpr GUID IID_NavigationStartingHandler = iid_from("9ADBE429-F36D-432B-9DDC-F8881FBD76E3");
inline constexpr GUID IID_ContentLoadingHandler = iid_from("364471E7-F2BE-4910-BDBA-D72077D51C4B");
inline constexpr GUID IID_NavigationCompletedHandler = iid_from("D33A35BF-1C49-4F98-93AB-006E0533FE1C");
inline constexpr GUID IID_ProcessFailedHandler = iid_from("79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1");

// COREWEBVIEW2_PERMISSION_KIND, _STATE and _PROCESS_FAILED_KIND: the values the kit names.
inline constexpr int32_t PERMISSION_KIND_CLIPBOARD_READ = 6;
// Goes into put_State of the permission arguments; the kind above is compared with what
// get_PermissionKind writes.
inline constexpr int32_t PERMISSION_STATE_ALLOW = 1;
// Zero is a real kind. A variable that starts at 0 and is left untouched by a failed
// get_ProcessFailedKind would read as an exited browser, so the HRESULT has to be looked at first.
inline constexpr int32_t PROCESS_FAILED_BROWSER_EXITED = 0;
inline constexpr int32_t PROCESS_FAILED_RENDER_EXITED = 1;
inline constexpr int32_t PROCESS_FAILED_RENDER_UNRESPONSIVE = 2;
// The `reason` argument of Controller's MoveFocus.
inline constexpr int32_t MOVE_FOCUS_PROGRAMMATIC = 0;

// COREWEBVIEW2_COLOR: alpha first.
struct Colour {
    // Opaque red is {255, 255, 0, 0}. A COLORREF keeps its bytes in another order and has no
    // alpha, so it must be converted member by member, not reinterpreted.
    BYTE A, R, G, B;
};

// The vtables name each other's objects in their signatures before those are defined, for which an
// incomplete type is enough. Separate types also make the compiler refuse a `self` of the wrong
// interface.
struct Environment;
struct EnvironmentOptions;
struct Controller;
struct CoreWebView;
struct Settings;
struct WebMessageReceivedArgs;
struct NewWindowRequestedArgs;
struct PermissionRequestedArgs;
struct NavigationStartingArgs;
struct ContentLoadingArgs;
struct NavigationCompletedArgs;
struct ProcessFailedArgs;
struct Handler;

// The three IUnknown slots that open every COM vtable, typed on the object so that `self` needs no
// cast. It is embedded as a first member and not inherited: data in both a base and a derived
// struct would end standard layout, on which offsetof relies. Calls therefore read
// `object->vtbl->unknown.Release(object)`.
template <class Self>
struct UnknownSlots {
    // On success `out` holds a new reference, which the caller must release.
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self* self, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(Self* self);
    // The object may be gone once this returns, so the pointer must not be used again unless
    // another reference is held.
    ULONG(STDMETHODCALLTYPE* Release)(Self* self);
};

// Describes a table that the runtime owns. Stopping after the slots listed does no harm, since the
// kit only reads through the pointer and never builds or measures such a table.
struct EnvironmentVtbl {
    UnknownSlots<Environment> unknown;
    // Asynchronous: the HRESULT only says whether creation started. The controller, or the
    // failure, arrives later in the Invoke of a ControllerCompletedVtbl handler, and for that the
    // calling thread must pump messages.
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(Environment* self, HWND parent, Handler* completed);
    void* CreateWebResourceResponse;
    void* get_BrowserVersionString;
    void* add_NewBrowserVersionAvailable;
    void* remove_NewBrowserVersionAvailable;
};
// Only the first word of the runtime's object is described, so use it through a pointer and never
// copy it or create one. The same goes for the other objects that the runtime supplies.
struct Environment {
    const EnvironmentVtbl* vtbl;
};

// Implemented by the kit (webview2_options.cpp).
struct EnvironmentOptionsVtbl {
    // Here the calls run the other way, from the runtime into the kit, so each slot needs a real
    // function and none may be left as a plain pointer.
    UnknownSlots<EnvironmentOptions> unknown;
    // The caller frees a returned string with CoTaskMemFree, so an implementation has to allocate
    // it with CoTaskMemAlloc; a literal or a pointer into a member would corrupt the heap. This
    // holds for the other string getters too.
    HRESULT(STDMETHODCALLTYPE* get_AdditionalBrowserArguments)(EnvironmentOptions* self, wchar_t** value);
    HRESULT(STDMETHODCALLTYPE* put_AdditionalBrowserArguments)(EnvironmentOptions* self, const wchar_t* value);
    HRESULT(STDMETHODCALLTYPE* get_Language)(EnvironmentOptions* self, wchar_t** value);
    HRESULT(STDMETHODCALLTYPE* put_Language)(EnvironmentOptions* self, const wchar_t* value);
    HRESULT(STDMETHODCALLTYPE* get_TargetCompatibleBrowserVersion)(EnvironmentOptions* self, wchar_t** value);
    HRESULT(STDMETHODCALLTYPE* put_TargetCompatibleBrowserVersion)(EnvironmentOptions* self, const wchar_t* value);
    HRESULT(STDMETHODCALLTYPE* get_AllowSingleSignOnUsingOSPrimaryAccount)(EnvironmentOptions* self, BOOL* value);
    HRESULT(STDMETHODCALLTYPE* put_AllowSingleSignOnUsingOSPrimaryAccount)(EnvironmentOptions* self, BOOL value);
};
// An implementing object must keep this pointer at offset 0, because the runtime reads the vtable
// from the object's first word. Further state goes after it.
struct EnvironmentOptions {
    const EnvironmentOptionsVtbl* vtbl;
};

// ICoreWebView2Controller and ICoreWebView2Controller2 (slots 26, 27).
struct ControllerVtbl {
    UnknownSlots<Controller> unknown;
    void* get_IsVisible;
    HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller* self, BOOL visible);
    void* get_Bounds;
    // The rectangle is passed by value and is relative to the parent window's client area, so the
    // view does not follow a resize by itself; the bounds have to be set again.
    HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller* self, RECT bounds);
    void* get_ZoomFactor;
    void* put_ZoomFactor;
    void* add_ZoomFactorChanged;
    void* remove_ZoomFactorChanged;
    void* SetBoundsAndZoomFactor;
    HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller* self, int32_t reason);
    void* add_MoveFocusRequested;
    void* remove_MoveFocusRequested;
    void* add_GotFocus;
    void* remove_GotFocus;
    void* add_LostFocus;
    void* remove_LostFocus;
    void* add_AcceleratorKeyPressed;
    void* remove_AcceleratorKeyPressed;
    void* get_ParentWindow;
    void* put_ParentWindow;
    // To be called when the parent window moves. The bounds do not change then, but the browser
    // places things such as popups by screen position and would leave them behind.
    HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller* self);
    // Shuts the view down, which is separate from dropping references: Release alone leaves that
    // to whoever holds the last one. Call it while the controller reference is still held.
    HRESULT(STDMETHODCALLTYPE* Close)(Controller* self);
    // Hands out a new reference to the view, to be released separately from the controller's.
    HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller* self, CoreWebView** view);
    // The slots of Controller2 start here. On a pointer obtained as plain Controller they may lie
    // past the end of the table.
    void* get_DefaultBackgroundColor;
    HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(Controller* self, Colour colour);
};
struct Controller {
    const ControllerVtbl* vtbl;
};

// Events come as add_ and remove_ pairs: add_ takes a handler and writes a token, and remove_
// needs that same token, so it must be kept for as long as the handler may have to be detached.
struct CoreWebViewVtbl {
    UnknownSlots<CoreWebView> unknown;
    HRESULT(STDMETHODCALLTYPE* get_Settings)(CoreWebView* self, Settings** settings);
    HRESULT(STDMETHODCALLTYPE* get_Source)(CoreWebView* self, wchar_t** uri);
    // Returns before anything has loaded. The outcome arrives through the navigation events below,
    // so a success code here does not mean that the page exists.
    HRESULT(STDMETHODCALLTYPE* Navigate)(CoreWebView* self, const wchar_t* uri);
    HRESULT(STDMETHODCALLTYPE* NavigateToString)(CoreWebView* self, const wchar_t* html);
    // First of the three navigation events in use, followed by ContentLoading and
    // NavigationCompleted. Their argument objects each carry a NavigationId, by which events of
    // overlapping navigations can be told apart.
    HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(CoreWebView* self, Handler* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(CoreWebView* self, EventRegistrationToken token);
    HRESULT(STDMETHODCALLTYPE* add_ContentLoading)(CoreWebView* self, Handler* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_ContentLoading)(CoreWebView* self, EventRegistrationToken token);
    // These four unused entries hold slots 11 to 14; without them add_NavigationCompleted would
    // not land on 15.
    void* add_SourceChanged;
    void* remove_SourceChanged;
    void* add_HistoryChanged;
    void* remove_HistoryChanged;
    HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(CoreWebView* self, Handler* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(CoreWebView* self, EventRegistrationToken token);
    void* add_FrameNavigationStarting;
    void* remove_FrameNavigationStarting;
    void* add_FrameNavigationCompleted;
    void* remove_FrameNavigationCompleted;
    void* add_ScriptDialogOpening;
    void* remove_ScriptDialogOpening;
    HRESULT(STDMETHODCALLTYPE* add_PermissionRequested)(CoreWebView* self, Handler* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_PermissionRequested)(CoreWebView* self, EventRegistrationToken token);
    HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(CoreWebView* self, Handler* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(CoreWebView* self, EventRegistrationToken token);
    // Affects documents created after registration, not the current one. Registration is
    // asynchronous as well: a navigation begun before `completed` is invoked may load its document
    // without the script.
    HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(CoreWebView* self, const wchar_t* script, Handler* completed);
    void* RemoveScriptToExecuteOnDocumentCreated;
    // Runs in the current document only. The result reaches `completed` as JSON text, so a script
    // returning the string ok yields "ok" with its quotes.
    HRESULT(STDMETHODCALLTYPE* ExecuteScript)(CoreWebView* self, const wchar_t* script, Handler* completed);
    void* CapturePreview;
    HRESULT(STDMETHODCALLTYPE* Reload)(CoreWebView* self);
    void* PostWebMessageAsJson;
    void* PostWebMessageAsString;
    HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(CoreWebView* self, Handler* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(CoreWebView* self, EventRegistrationToken token);
    void* CallDevToolsProtocolMethod;
    void* get_BrowserProcessId;
    void* get_CanGoBack;
    void* get_CanGoForward;
    void* GoBack;
    void* GoForward;
    void* GetDevToolsProtocolEventReceiver;
    void* Stop;
    // Asks the host what to do when a page wants another window; the answer is given on the
    // arguments object during Invoke.
    HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(CoreWebView* self, Handler* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(CoreWebView* self, EventRegistrationToken token);
};
struct CoreWebView {
    const CoreWebViewVtbl* vtbl;
};

// ICoreWebView2Settings through ICoreWebView2Settings6, each extending the one before: a
// pointer obtained for IID_SettingsN may use the slots up to version N only.
struct SettingsVtbl {
    // Getters and setters alternate from slot 3, so a setter has an even number:
    // put_IsStatusBarEnabled is the fourth pair, hence 10.
    UnknownSlots<Settings> unknown;
    void* get_IsScriptEnabled;
    void* put_IsScriptEnabled;
    void* get_IsWebMessageEnabled;
    void* put_IsWebMessageEnabled;
    void* get_AreDefaultScriptDialogsEnabled;
    void* put_AreDefaultScriptDialogsEnabled;
    void* get_IsStatusBarEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Settings* self, BOOL value);
    void* get_AreDevToolsEnabled;
    HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Settings* self, BOOL value);
    void* get_AreDefaultContextMenusEnabled;
    void* put_AreDefaultContextMenusEnabled;
    void* get_AreHostObjectsAllowed;
    void* put_AreHostObjectsAllowed;
    void* get_IsZoomControlEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Settings* self, BOOL value);
    void* get_IsBuiltInErrorPageEnabled;
    void* put_IsBuiltInErrorPageEnabled;
    // The first version ends at slot 20. From here on an older runtime may have no such entries,
    // so each later group needs a successful QueryInterface for its version; when that fails, the
    // setting has to be left alone.
    void* get_UserAgent;  // Settings2
    void* put_UserAgent;
    void* get_AreBrowserAcceleratorKeysEnabled;  // Settings3
    HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(Settings* self, BOOL value);
    void* get_IsPasswordAutosaveEnabled;  // Settings4
    void* put_IsPasswordAutosaveEnabled;
    void* get_IsGeneralAutofillEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsGeneralAutofillEnabled)(Settings* self, BOOL value);
    void* get_IsPinchZoomEnabled;  // Settings5
    HRESULT(STDMETHODCALLTYPE* put_IsPinchZoomEnabled)(Settings* self, BOOL value);
    void* get_IsSwipeNavigationEnabled;  // Settings6
    HRESULT(STDMETHODCALLTYPE* put_IsSwipeNavigationEnabled)(Settings* self, BOOL value);
};
struct Settings {
    const SettingsVtbl* vtbl;
};

// The arguments are borrowed for the length of Invoke. get_Source names the document that sent the
// message, which lets the receiver decide by origin before acting on the text.
struct WebMessageReceivedArgsVtbl {
    UnknownSlots<WebMessageReceivedArgs> unknown;
    HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageReceivedArgs* self, wchar_t** uri);
    void* get_WebMessageAsJson;
    // Fails when the page posted something other than a string, so a failure here is an ordinary
    // case and leaves no text to read.
    HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)(WebMessageReceivedArgs* self, wchar_t** text);
};
struct WebMessageReceivedArgs {
    const WebMessageReceivedArgsVtbl* vtbl;
};

// If the handler neither marks the request handled nor supplies a window, the runtime opens a
// window of its own. To send the address elsewhere, read get_Uri and then call put_Handled with
// TRUE.
struct NewWindowRequestedArgsVtbl {
    UnknownSlots<NewWindowRequestedArgs> unknown;
    HRESULT(STDMETHODCALLTYPE* get_Uri)(NewWindowRequestedArgs* self, wchar_t** uri);
    void* put_NewWindow;
    void* get_NewWindow;
    HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowRequestedArgs* self, BOOL handled);
    void* get_Handled;
    void* get_IsUserInitiated;
    void* GetDeferral;
    void* get_WindowFeatures;
};
struct NewWindowRequestedArgs {
    const NewWindowRequestedArgsVtbl* vtbl;
};

// The state has to be set before Invoke returns, since GetDeferral is not typed for use. A request
// whose state is left alone gets the runtime's default treatment.
struct PermissionRequestedArgsVtbl {
    UnknownSlots<PermissionRequestedArgs> unknown;
    void* get_Uri;
    HRESULT(STDMETHODCALLTYPE* get_PermissionKind)(PermissionRequestedArgs* self, int32_t* kind);
    void* get_IsUserInitiated;
    void* get_State;
    HRESULT(STDMETHODCALLTYPE* put_State)(PermissionRequestedArgs* self, int32_t state);
    void* GetDeferral;
};
struct PermissionRequestedArgs {
    const PermissionRequestedArgsVtbl* vtbl;
};

// A redirect raises the event again under the same NavigationId with get_IsRedirected true, so a
// second event does not by itself mean a second navigation.
struct NavigationStartingArgsVtbl {
    UnknownSlots<NavigationStartingArgs> unknown;
    HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingArgs* self, wchar_t** uri);
    HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(NavigationStartingArgs* self, BOOL* user_initiated);
    HRESULT(STDMETHODCALLTYPE* get_IsRedirected)(NavigationStartingArgs* self, BOOL* redirected);
    void* get_RequestHeaders;
    void* get_Cancel;
    void* put_Cancel;
    HRESULT(STDMETHODCALLTYPE* get_NavigationId)(NavigationStartingArgs* self, UINT64* id);
};
struct NavigationStartingArgs {
    const NavigationStartingArgsVtbl* vtbl;
};

// Raised once content begins to load. An error page counts as content too, and get_IsErrorPage
// tells it from the page asked for.
struct ContentLoadingArgsVtbl {
    UnknownSlots<ContentLoadingArgs> unknown;
    HRESULT(STDMETHODCALLTYPE* get_IsErrorPage)(ContentLoadingArgs* self, BOOL* error_page);
    HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ContentLoadingArgs* self, UINT64* id);
};
struct ContentLoadingArgs {
    const ContentLoadingArgsVtbl* vtbl;
};

// get_WebErrorStatus explains a navigation for which get_IsSuccess gave FALSE. The HRESULT of
// either getter speaks only of the getter itself.
struct NavigationCompletedArgsVtbl {
    UnknownSlots<NavigationCompletedArgs> unknown;
    HRESULT(STDMETHODCALLTYPE* get_IsSuccess)(NavigationCompletedArgs* self, BOOL* success);
    HRESULT(STDMETHODCALLTYPE* get_WebErrorStatus)(NavigationCompletedArgs* self, int32_t* status);
    HRESULT(STDMETHODCALLTYPE* get_NavigationId)(NavigationCompletedArgs* self, UINT64* id);
};
struct NavigationCompletedArgs {
    const NavigationCompletedArgsVtbl* vtbl;
};

// The kind decides the recovery: after a browser exit the view is unusable and must be built anew,
// while after a renderer exit a Reload can be enough.
struct ProcessFailedArgsVtbl {
    UnknownSlots<ProcessFailedArgs> unknown;
    HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(ProcessFailedArgs* self, int32_t* kind);
};
struct ProcessFailedArgs {
    const ProcessFailedArgsVtbl* vtbl;
};

// Any of the handlers below, as the runtime's methods take them: the kit's own objects.
struct Handler;
// The part that all handlers share, whatever their Invoke takes. It lets one Handler* stand for
// each of them in the signatures above, and lets references be counted without knowing the kind.
struct HandlerUnknownVtbl {
    UnknownSlots<Handler> unknown;
};
struct Handler {
    const HandlerUnknownVtbl* vtbl;
};

// The handlers the kit implements: IUnknown, then Invoke with the handler's own arguments.
template <class... Args>
struct HandlerVtbl {
    // `self` stays a plain Handler for each kind, so an implementation must cast it back to its
    // own object type.
    UnknownSlots<Handler> unknown;
    // Called by the runtime. Object arguments are borrowed, so one that is kept after returning,
    // such as the new Environment or Controller, needs an AddRef. In the completed handlers the
    // HRESULT comes first and must be checked before the object is used.
    HRESULT(STDMETHODCALLTYPE* Invoke)(Handler* self, Args... args);
};
using EnvironmentCompletedVtbl = HandlerVtbl<HRESULT, Environment*>;
using ControllerCompletedVtbl = HandlerVtbl<HRESULT, Controller*>;
using WebMessageReceivedVtbl = HandlerVtbl<CoreWebView*, WebMessageReceivedArgs*>;
using NewWindowRequestedVtbl = HandlerVtbl<CoreWebView*, NewWindowRequestedArgs*>;
using PermissionRequestedVtbl = HandlerVtbl<CoreWebView*, PermissionRequestedArgs*>;
using NavigationStartingVtbl = HandlerVtbl<CoreWebView*, NavigationStartingArgs*>;
using ContentLoadingVtbl = HandlerVtbl<CoreWebView*, ContentLoadingArgs*>;
using NavigationCompletedVtbl = HandlerVtbl<CoreWebView*, NavigationCompletedArgs*>;
using ProcessFailedVtbl = HandlerVtbl<CoreWebView*, ProcessFailedArgs*>;
using ScriptCompletedVtbl = HandlerVtbl<HRESULT, const wchar_t*>;  // AddScript… and ExecuteScript

// Each slot the kit calls or implements, at its number.
#define TAVI_WEBVIEW2_SLOT(vtbl, method, number) \
    static_assert(offsetof(vtbl, method) / sizeof(void*) == (number), #vtbl "::" #method " is not slot " #number)

// On x64 three pointers of 8 bytes precede CreateCoreWebView2Controller, so its offset is 24 and
// 24 / 8 = 3. The checks compare the structs with the numbers written here; they cannot tell
// whether a number itself is right.
TAVI_WEBVIEW2_SLOT(EnvironmentVtbl, unknown.QueryInterface, 0);
TAVI_WEBVIEW2_SLOT(EnvironmentVtbl, unknown.AddRef, 1);
TAVI_WEBVIEW2_SLOT(EnvironmentVtbl, unknown.Release, 2);
TAVI_WEBVIEW2_SLOT(EnvironmentVtbl, CreateCoreWebView2Controller, 3);

TAVI_WEBVIEW2_SLOT(EnvironmentOptionsVtbl, get_AdditionalBrowserArguments, 3);
TAVI_WEBVIEW2_SLOT(EnvironmentOptionsVtbl, put_AdditionalBrowserArguments, 4);
TAVI_WEBVIEW2_SLOT(EnvironmentOptionsVtbl, get_Language, 5);
TAVI_WEBVIEW2_SLOT(EnvironmentOptionsVtbl, put_Language, 6);
TAVI_WEBVIEW2_SLOT(EnvironmentOptionsVtbl, get_TargetCompatibleBrowserVersion, 7);
TAVI_WEBVIEW2_SLOT(EnvironmentOptionsVtbl, put_TargetCompatibleBrowserVersion, 8);
TAVI_WEBVIEW2_SLOT(EnvironmentOptionsVtbl, get_AllowSingleSignOnUsingOSPrimaryAccount, 9);
TAVI_WEBVIEW2_SLOT(EnvironmentOptionsVtbl, put_AllowSingleSignOnUsingOSPrimaryAccount, 10);
// The kit fills this table itself, so its length is pinned too: 3 IUnknown slots and 8 accessors.
static_assert(sizeof(EnvironmentOptionsVtbl) == 11 * sizeof(void*));

TAVI_WEBVIEW2_SLOT(ControllerVtbl, put_IsVisible, 4);
TAVI_WEBVIEW2_SLOT(ControllerVtbl, put_Bounds, 6);
TAVI_WEBVIEW2_SLOT(ControllerVtbl, MoveFocus, 12);
// This check also covers the long run of unused entries before it: MoveFocus is 12, ten plain
// pointers take 13 to 22, and 23 follows.
TAVI_WEBVIEW2_SLOT(ControllerVtbl, NotifyParentWindowPositionChanged, 23);
TAVI_WEBVIEW2_SLOT(ControllerVtbl, Close, 24);
TAVI_WEBVIEW2_SLOT(ControllerVtbl, get_CoreWebView2, 25);
TAVI_WEBVIEW2_SLOT(ControllerVtbl, put_DefaultBackgroundColor, 27);

TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, get_Settings, 3);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, get_Source, 4);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, Navigate, 5);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, NavigateToString, 6);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, add_NavigationStarting, 7);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, remove_NavigationStarting, 8);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, add_ContentLoading, 9);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, remove_ContentLoading, 10);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, add_NavigationCompleted, 15);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, remove_NavigationCompleted, 16);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, add_PermissionRequested, 23);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, remove_PermissionRequested, 24);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, add_ProcessFailed, 25);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, remove_ProcessFailed, 26);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, AddScriptToExecuteOnDocumentCreated, 27);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, ExecuteScript, 29);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, Reload, 31);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, add_WebMessageReceived, 34);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, remove_WebMessageReceived, 35);
// After remove_WebMessageReceived at 35, eight unused entries take 36 to 43.
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, add_NewWindowRequested, 44);
TAVI_WEBVIEW2_SLOT(CoreWebViewVtbl, remove_NewWindowRequested, 45);

// Only setters are pinned, as no getter of Settings is typed for calling.
TAVI_WEBVIEW2_SLOT(SettingsVtbl, put_IsStatusBarEnabled, 10);
TAVI_WEBVIEW2_SLOT(SettingsVtbl, put_AreDevToolsEnabled, 12);
TAVI_WEBVIEW2_SLOT(SettingsVtbl, put_IsZoomControlEnabled, 18);
TAVI_WEBVIEW2_SLOT(SettingsVtbl, put_AreBrowserAcceleratorKeysEnabled, 24);
TAVI_WEBVIEW2_SLOT(SettingsVtbl, put_IsGeneralAutofillEnabled, 28);
TAVI_WEBVIEW2_SLOT(SettingsVtbl, put_IsPinchZoomEnabled, 30);
TAVI_WEBVIEW2_SLOT(SettingsVtbl, put_IsSwipeNavigationEnabled, 32);

TAVI_WEBVIEW2_SLOT(WebMessageReceivedArgsVtbl, get_Source, 3);
TAVI_WEBVIEW2_SLOT(WebMessageReceivedArgsVtbl, TryGetWebMessageAsString, 5);
TAVI_WEBVIEW2_SLOT(NewWindowRequestedArgsVtbl, get_Uri, 3);
TAVI_WEBVIEW2_SLOT(NewWindowRequestedArgsVtbl, put_Handled, 6);
TAVI_WEBVIEW2_SLOT(PermissionRequestedArgsVtbl, get_PermissionKind, 4);
TAVI_WEBVIEW2_SLOT(PermissionRequestedArgsVtbl, put_State, 7);
TAVI_WEBVIEW2_SLOT(NavigationStartingArgsVtbl, get_Uri, 3);
TAVI_WEBVIEW2_SLOT(NavigationStartingArgsVtbl, get_IsUserInitiated, 4);
TAVI_WEBVIEW2_SLOT(NavigationStartingArgsVtbl, get_IsRedirected, 5);
TAVI_WEBVIEW2_SLOT(NavigationStartingArgsVtbl, get_NavigationId, 9);
TAVI_WEBVIEW2_SLOT(ContentLoadingArgsVtbl, get_IsErrorPage, 3);
TAVI_WEBVIEW2_SLOT(ContentLoadingArgsVtbl, get_NavigationId, 4);
TAVI_WEBVIEW2_SLOT(NavigationCompletedArgsVtbl, get_IsSuccess, 3);
TAVI_WEBVIEW2_SLOT(NavigationCompletedArgsVtbl, get_WebErrorStatus, 4);
TAVI_WEBVIEW2_SLOT(NavigationCompletedArgsVtbl, get_NavigationId, 5);
TAVI_WEBVIEW2_SLOT(ProcessFailedArgsVtbl, get_ProcessFailedKind, 3);

// Invoke comes straight after IUnknown in each handler, whatever its arguments, so the number is
// the same throughout.
TAVI_WEBVIEW2_SLOT(EnvironmentCompletedVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(ControllerCompletedVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(WebMessageReceivedVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(NewWindowRequestedVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(PermissionRequestedVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(NavigationStartingVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(ContentLoadingVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(NavigationCompletedVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(ProcessFailedVtbl, Invoke, 3);
TAVI_WEBVIEW2_SLOT(ScriptCompletedVtbl, Invoke, 3);

#undef TAVI_WEBVIEW2_SLOT

// The colour is passed by value, so its size and byte order are as much part of the call as the
// slot number.
static_assert(sizeof(Colour) == 4 && offsetof(Colour, A) == 0, "COREWEBVIEW2_COLOR is A, R, G, B");
// add_ methods write the token through a pointer and remove_ methods take it by value; another
// size would overwrite the caller's memory or pass a damaged token.
static_assert(sizeof(EventRegistrationToken) == 8, "EventRegistrationToken is one 64-bit value");

}  // namespace tavi::platform::webview2

// The loader's one export, imported at load time from WebView2Loader.dll (webview2loader.def).
extern "C" HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    const wchar_t* browser_executable_folder, const wchar_t* user_data_folder,
    tavi::platform::webview2::EnvironmentOptions* options, tavi::platform::webview2::Handler* completed);
