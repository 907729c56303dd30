// Our WebView2 declarations (src/platform/windows/webview2_abi.h) and the test stand-in's numbers
// (tests/support/webview2_standin/standin_abi.h) held against the SDK's own WebView2.h in its C
// interface form. At compile time: every slot we declare sits at the offset of the SDK's member
// of that name and, where we give it a type, has the SDK's signature with our types mapped onto
// the SDK's; the vtables that we implement have the SDK's size; the stand-in's slot numbers are
// the SDK's and its tables cover the SDK's full vtables. At run time: every IID equals the SDK's.
// A failure names the interface and the slot.

#define CINTERFACE
#include "platform/windows/webview2_abi.h"
#include "webview2_standin/standin_abi.h"

// The SDK declares the loader's export with its own types; keep its declaration apart from ours.
#define CreateCoreWebView2EnvironmentWithOptions sdk_CreateCoreWebView2EnvironmentWithOptions
#include <WebView2.h>
#undef CreateCoreWebView2EnvironmentWithOptions

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <type_traits>

namespace {

namespace ours = tavi::platform::webview2;

// Our type for each SDK type that differs by name only.
template <class T> struct sdk_of { using type = T; };
// Each line here lets a pointer to our type pass for a pointer to the SDK's. same_parameter strips
// the pointer first and then looks the bare type up, so one entry covers both T* and T**. A slot
// that starts to use another interface of ours needs its own entry, or its signature check fails
// to compile.
template <> struct sdk_of<ours::Environment> { using type = ICoreWebView2Environment; };
template <> struct sdk_of<ours::EnvironmentOptions> { using type = ICoreWebView2EnvironmentOptions; };
// Mapped to the base interface, although the table below is compared with Controller2: the SDK
// hands out an ICoreWebView2Controller pointer when a controller has been created, and this
// mapping is about parameters.
template <> struct sdk_of<ours::Controller> { using type = ICoreWebView2Controller; };
template <> struct sdk_of<ours::CoreWebView> { using type = ICoreWebView2; };
// The base interface for the same reason: get_Settings hands out ICoreWebView2Settings, while our
// one table goes on to the slots of Settings6.
template <> struct sdk_of<ours::Settings> { using type = ICoreWebView2Settings; };
// The argument types from here on occur as the second parameter after self in the Invoke of our
// event handlers.
template <> struct sdk_of<ours::WebMessageReceivedArgs> { using type = ICoreWebView2WebMessageReceivedEventArgs; };
template <> struct sdk_of<ours::NewWindowRequestedArgs> { using type = ICoreWebView2NewWindowRequestedEventArgs; };
template <> struct sdk_of<ours::PermissionRequestedArgs> { using type = ICoreWebView2PermissionRequestedEventArgs; };
template <> struct sdk_of<ours::NavigationStartingArgs> { using type = ICoreWebView2NavigationStartingEventArgs; };
template <> struct sdk_of<ours::ContentLoadingArgs> { using type = ICoreWebView2ContentLoadingEventArgs; };
template <> struct sdk_of<ours::ProcessFailedArgs> { using type = ICoreWebView2ProcessFailedEventArgs; };
// A colour is passed by value when it is set, so it reaches the last branch of same_parameter
// without any pointer being stripped.
template <> struct sdk_of<ours::Colour> { using type = COREWEBVIEW2_COLOR; };

// An SDK event or completion handler: an interface whose vtable has an Invoke.
template <class T>
concept sdk_handler = requires(T* object) { object->lpVtbl->Invoke; };

// Our parameter type against the SDK's: the same after mapping; our one Handler type for any of
// the SDK's handlers; a 32-bit integer for an SDK enum.
template <class O, class S> consteval bool same_parameter() {
    // Has to come before the general pointer branch, which would strip both sides and compare our
    // Handler with one particular SDK interface. Here any SDK interface with an Invoke is
    // accepted, and a pointer to anything else is refused. Which handler belongs to which event is
    // therefore not decided by this check.
    if constexpr (std::is_same_v<O, ours::Handler*>) {
        return std::is_pointer_v<S> && sdk_handler<std::remove_pointer_t<S>>;
    } else if constexpr (std::is_pointer_v<O> && std::is_pointer_v<S>) {
        using OP = std::remove_pointer_t<O>;
        using SP = std::remove_pointer_t<S>;
        // One pointer level is taken off per call. For CoreWebView** against ICoreWebView2** that
        // is two steps, then the last branch maps the name. Constness must agree at every level
        // before it is dropped, so a const wchar_t* does not pass for a wchar_t*.
        return std::is_const_v<OP> == std::is_const_v<SP> && same_parameter<std::remove_const_t<OP>, std::remove_const_t<SP>>();
    } else if constexpr (std::is_enum_v<S>) {
        // Reached for a plain enum and also for an enum behind a pointer, after the pointer branch
        // has stripped it: int32_t* matches COREWEBVIEW2_PERMISSION_KIND*. Only the width is
        // compared here; the values that we use are compared further down.
        return std::is_same_v<O, int32_t> && sizeof(S) == sizeof(int32_t);
    } else {
        // Everything else has to be the very same type once mapped. Equal width is not enough: an
        // int does not pass for a long, nor an unsigned integer for a signed one.
        return std::is_same_v<typename sdk_of<O>::type, S>;
    }
}

// Carries a parameter pack as one type, since two packs side by side in a class template's
// arguments could not be told apart.
template <class... O> struct list {};
// The answer when the parameter counts differ: the specialisation below does not apply then, and
// the result is a plain false instead of an error from expanding packs of unequal length.
template <class O, class S> struct same_parameters : std::false_type {};
// Compares the parameters pairwise, in order. Two empty lists give true, because a fold over &&
// with nothing in it is true; AddRef and Release, with no parameter besides self, rely on this.
template <class... O, class... S>
    requires(sizeof...(O) == sizeof...(S))
struct same_parameters<list<O...>, list<S...>> : std::bool_constant<(same_parameter<O, S>() && ...)> {};

// A slot's pointer type against the SDK's, whose first parameter is the SDK interface itself. A
// slot that we keep as a plain pointer has no signature to compare.
template <class O, class S> struct same_slot : std::false_type {};
// Such a slot is still held to its offset by SAME_SLOT, so it keeps the typed slots after it in
// place.
template <class S> struct same_slot<void*, S> : std::true_type {};
// The two self types are deduced apart and never compared, because ours and the SDK's are
// different by nature. The return type R is one parameter for both sides, so it has to be
// identical, without mapping. The calling convention is part of the pattern too: on 32-bit x86 a
// pointer without it does not match and falls back to false.
template <class R, class OSelf, class... O, class SSelf, class... S>
struct same_slot<R(STDMETHODCALLTYPE*)(OSelf*, O...), R(STDMETHODCALLTYPE*)(SSelf*, S...)>
    : same_parameters<list<O...>, list<S...>> {};

// For a free function, which has no self: here the first parameter is compared like the rest.
template <class O, class S> struct same_function : std::false_type {};
template <class R, class... O, class... S>
struct same_function<R(STDMETHODCALLTYPE*)(O...), R(STDMETHODCALLTYPE*)(S...)> : same_parameters<list<O...>, list<S...>> {};

// Turns a byte offset into a slot number: with 8-byte pointers, offset 24 is slot 3. IUnknown
// takes slots 0 to 2, so 3 is the first slot of an interface's own. Given the size of a table, it
// returns the number of slots.
constexpr size_t slot_of(size_t offset) { return offset / sizeof(void*); }

}  // namespace

// Our member at the SDK member's offset, with its signature. The SDK's member name is the same.
#define SAME_SLOT(ourVtbl, sdkVtbl, member)                                                              \
    static_assert(offsetof(ours::ourVtbl, member) == offsetof(sdkVtbl, member),                          \
                  #sdkVtbl "::" #member ": our slot is not at the SDK's");                               \
    static_assert(same_slot<decltype(ours::ourVtbl::member), decltype(sdkVtbl::member)>::value,          \
                  #sdkVtbl "::" #member ": our signature is not the SDK's")
// Our tables hold the three IUnknown slots in a nested member named unknown, while the SDK's C
// form lists them directly, so SAME_SLOT with its one member name for both sides cannot be used
// for them. Offsets and signatures are compared here in the same way as there.
#define SAME_UNKNOWN(ourVtbl, sdkVtbl)                                                                   \
    static_assert(offsetof(ours::ourVtbl, unknown.QueryInterface) == offsetof(sdkVtbl, QueryInterface) && \
                      offsetof(ours::ourVtbl, unknown.AddRef) == offsetof(sdkVtbl, AddRef) &&             \
                      offsetof(ours::ourVtbl, unknown.Release) == offsetof(sdkVtbl, Release),             \
                  #sdkVtbl ": IUnknown is not at the start");                                             \
    static_assert(same_slot<decltype(ours::ourVtbl::unknown.QueryInterface), decltype(sdkVtbl::QueryInterface)>::value && \
                      same_slot<decltype(ours::ourVtbl::unknown.AddRef), decltype(sdkVtbl::AddRef)>::value &&            \
                      same_slot<decltype(ours::ourVtbl::unknown.Release), decltype(sdkVtbl::Release)>::value,            \
                  #sdkVtbl ": IUnknown's signatures are not the SDK's")
// Every member of ours is listed above it: the last one listed ends our table.
#define ENDS_WITH(ourVtbl, member) \
    static_assert(offsetof(ours::ourVtbl, member) + sizeof(void*) == sizeof(ours::ourVtbl), #ourVtbl ": a slot is not checked")
// A vtable that we implement is the SDK's whole vtable.
#define SAME_SIZE(ourVtbl, sdkVtbl) \
    static_assert(sizeof(ours::ourVtbl) == sizeof(sdkVtbl), #sdkVtbl ": our vtable is not the SDK's size")

// ---------------------------------------------------------------------------------- the client's

static_assert(same_function<decltype(&::CreateCoreWebView2EnvironmentWithOptions),
                            decltype(&::sdk_CreateCoreWebView2EnvironmentWithOptions)>::value,
              "CreateCoreWebView2EnvironmentWithOptions: our declaration is not the SDK's");

// The five members take slots 3 to 7. Offsets are compared with the SDK's, so a member that is
// left out, added or swapped in our table moves its neighbours and stops the build at the first
// one that is out of place.
SAME_UNKNOWN(EnvironmentVtbl, ICoreWebView2EnvironmentVtbl);
SAME_SLOT(EnvironmentVtbl, ICoreWebView2EnvironmentVtbl, CreateCoreWebView2Controller);
SAME_SLOT(EnvironmentVtbl, ICoreWebView2EnvironmentVtbl, CreateWebResourceResponse);
SAME_SLOT(EnvironmentVtbl, ICoreWebView2EnvironmentVtbl, get_BrowserVersionString);
SAME_SLOT(EnvironmentVtbl, ICoreWebView2EnvironmentVtbl, add_NewBrowserVersionAvailable);
SAME_SLOT(EnvironmentVtbl, ICoreWebView2EnvironmentVtbl, remove_NewBrowserVersionAvailable);
// The last listed member plus one pointer must be the whole of our table: slot 7 ends at byte 64
// with 8-byte pointers. A slot added at the end without a SAME_SLOT line makes the table longer
// than that.
ENDS_WITH(EnvironmentVtbl, remove_NewBrowserVersionAvailable);

// An interface that the client implements and the browser calls, so the table is compared in full
// with SAME_SIZE below. For an interface that we only call, our table may end earlier than the
// SDK's: slots that we never reach need no declaration.
SAME_UNKNOWN(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl);
SAME_SLOT(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl, get_AdditionalBrowserArguments);
SAME_SLOT(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl, put_AdditionalBrowserArguments);
SAME_SLOT(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl, get_Language);
SAME_SLOT(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl, put_Language);
SAME_SLOT(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl, get_TargetCompatibleBrowserVersion);
SAME_SLOT(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl, put_TargetCompatibleBrowserVersion);
SAME_SLOT(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl, get_AllowSingleSignOnUsingOSPrimaryAccount);
SAME_SLOT(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl, put_AllowSingleSignOnUsingOSPrimaryAccount);
ENDS_WITH(EnvironmentOptionsVtbl, put_AllowSingleSignOnUsingOSPrimaryAccount);
SAME_SIZE(EnvironmentOptionsVtbl, ICoreWebView2EnvironmentOptionsVtbl);

// Controller and Controller2 in one table.
#define CONTROLLER_SLOT(member) SAME_SLOT(ControllerVtbl, ICoreWebView2Controller2Vtbl, member)
// ICoreWebView2Controller2 derives from ICoreWebView2Controller, so its table begins with the
// base's slots, and one table of ours serves for both.
SAME_UNKNOWN(ControllerVtbl, ICoreWebView2Controller2Vtbl);
CONTROLLER_SLOT(get_IsVisible);
CONTROLLER_SLOT(put_IsVisible);
CONTROLLER_SLOT(get_Bounds);
CONTROLLER_SLOT(put_Bounds);
CONTROLLER_SLOT(get_ZoomFactor);
CONTROLLER_SLOT(put_ZoomFactor);
CONTROLLER_SLOT(add_ZoomFactorChanged);
CONTROLLER_SLOT(remove_ZoomFactorChanged);
CONTROLLER_SLOT(SetBoundsAndZoomFactor);
CONTROLLER_SLOT(MoveFocus);
CONTROLLER_SLOT(add_MoveFocusRequested);
CONTROLLER_SLOT(remove_MoveFocusRequested);
CONTROLLER_SLOT(add_GotFocus);
CONTROLLER_SLOT(remove_GotFocus);
CONTROLLER_SLOT(add_LostFocus);
CONTROLLER_SLOT(remove_LostFocus);
CONTROLLER_SLOT(add_AcceleratorKeyPressed);
CONTROLLER_SLOT(remove_AcceleratorKeyPressed);
CONTROLLER_SLOT(get_ParentWindow);
CONTROLLER_SLOT(put_ParentWindow);
CONTROLLER_SLOT(NotifyParentWindowPositionChanged);
CONTROLLER_SLOT(Close);
CONTROLLER_SLOT(get_CoreWebView2);
// The first of the two slots that Controller2 adds. The 23 members before it take slots 3 to 25,
// so these are 26 and 27. The table behind a base pointer need not reach this far; by COM's rules
// the pointer must come from QueryInterface for Controller2 before either is called.
CONTROLLER_SLOT(get_DefaultBackgroundColor);
CONTROLLER_SLOT(put_DefaultBackgroundColor);
ENDS_WITH(ControllerVtbl, put_DefaultBackgroundColor);

#define VIEW_SLOT(member) SAME_SLOT(CoreWebViewVtbl, ICoreWebView2Vtbl, member)
// The listed members run from slot 3 to slot 45: Navigate is slot 5 and ExecuteScript slot 29.
// Most of them are here to hold the later ones in place, and the SDK's declaration order has to be
// kept exactly.
SAME_UNKNOWN(CoreWebViewVtbl, ICoreWebView2Vtbl);
VIEW_SLOT(get_Settings);
VIEW_SLOT(get_Source);
VIEW_SLOT(Navigate);
VIEW_SLOT(NavigateToString);
// Events come in pairs, add before remove. A swapped pair would still compile in an ordinary call
// if the slots were plain pointers; the offset comparison by name is what catches it.
VIEW_SLOT(add_NavigationStarting);
VIEW_SLOT(remove_NavigationStarting);
VIEW_SLOT(add_ContentLoading);
VIEW_SLOT(remove_ContentLoading);
VIEW_SLOT(add_SourceChanged);
VIEW_SLOT(remove_SourceChanged);
VIEW_SLOT(add_HistoryChanged);
VIEW_SLOT(remove_HistoryChanged);
VIEW_SLOT(add_NavigationCompleted);
VIEW_SLOT(remove_NavigationCompleted);
VIEW_SLOT(add_FrameNavigationStarting);
VIEW_SLOT(remove_FrameNavigationStarting);
VIEW_SLOT(add_FrameNavigationCompleted);
VIEW_SLOT(remove_FrameNavigationCompleted);
VIEW_SLOT(add_ScriptDialogOpening);
VIEW_SLOT(remove_ScriptDialogOpening);
VIEW_SLOT(add_PermissionRequested);
VIEW_SLOT(remove_PermissionRequested);
VIEW_SLOT(add_ProcessFailed);
VIEW_SLOT(remove_ProcessFailed);
VIEW_SLOT(AddScriptToExecuteOnDocumentCreated);
VIEW_SLOT(RemoveScriptToExecuteOnDocumentCreated);
VIEW_SLOT(ExecuteScript);
VIEW_SLOT(CapturePreview);
VIEW_SLOT(Reload);
VIEW_SLOT(PostWebMessageAsJson);
VIEW_SLOT(PostWebMessageAsString);
VIEW_SLOT(add_WebMessageReceived);
VIEW_SLOT(remove_WebMessageReceived);
VIEW_SLOT(CallDevToolsProtocolMethod);
VIEW_SLOT(get_BrowserProcessId);
VIEW_SLOT(get_CanGoBack);
VIEW_SLOT(get_CanGoForward);
VIEW_SLOT(GoBack);
VIEW_SLOT(GoForward);
VIEW_SLOT(GetDevToolsProtocolEventReceiver);
VIEW_SLOT(Stop);
// The last pair in our table, slots 44 and 45. To call a member that the SDK declares after this,
// the slots in between have to be added to our table too, each with its line here, and ENDS_WITH
// moved to the new last one.
VIEW_SLOT(add_NewWindowRequested);
VIEW_SLOT(remove_NewWindowRequested);
ENDS_WITH(CoreWebViewVtbl, remove_NewWindowRequested);

// Settings 1 to 6 in one table.
#define SETTINGS_SLOT(member) SAME_SLOT(SettingsVtbl, ICoreWebView2Settings6Vtbl, member)
// Each Settings interface derives from the one before, so the table of Settings6 holds them all in
// sequence. The base Settings fills slots 3 to 20.
SAME_UNKNOWN(SettingsVtbl, ICoreWebView2Settings6Vtbl);
SETTINGS_SLOT(get_IsScriptEnabled);
SETTINGS_SLOT(put_IsScriptEnabled);
SETTINGS_SLOT(get_IsWebMessageEnabled);
SETTINGS_SLOT(put_IsWebMessageEnabled);
SETTINGS_SLOT(get_AreDefaultScriptDialogsEnabled);
SETTINGS_SLOT(put_AreDefaultScriptDialogsEnabled);
SETTINGS_SLOT(get_IsStatusBarEnabled);
SETTINGS_SLOT(put_IsStatusBarEnabled);
SETTINGS_SLOT(get_AreDevToolsEnabled);
SETTINGS_SLOT(put_AreDevToolsEnabled);
SETTINGS_SLOT(get_AreDefaultContextMenusEnabled);
SETTINGS_SLOT(put_AreDefaultContextMenusEnabled);
SETTINGS_SLOT(get_AreHostObjectsAllowed);
SETTINGS_SLOT(put_AreHostObjectsAllowed);
SETTINGS_SLOT(get_IsZoomControlEnabled);
SETTINGS_SLOT(put_IsZoomControlEnabled);
SETTINGS_SLOT(get_IsBuiltInErrorPageEnabled);
SETTINGS_SLOT(put_IsBuiltInErrorPageEnabled);
// Settings2 begins here, with slots 21 and 22. This pair carries text, not a boolean, and so
// breaks the row of boolean pairs.
SETTINGS_SLOT(get_UserAgent);
SETTINGS_SLOT(put_UserAgent);
// Settings3 adds slots 23 and 24. A pointer obtained for a lower interface promises only the slots
// up to that interface's end, so each step has an IID of its own in the table further down.
SETTINGS_SLOT(get_AreBrowserAcceleratorKeysEnabled);
SETTINGS_SLOT(put_AreBrowserAcceleratorKeysEnabled);
// Settings4 adds two pairs, slots 25 to 28: password saving here and general autofill after it.
SETTINGS_SLOT(get_IsPasswordAutosaveEnabled);
SETTINGS_SLOT(put_IsPasswordAutosaveEnabled);
SETTINGS_SLOT(get_IsGeneralAutofillEnabled);
SETTINGS_SLOT(put_IsGeneralAutofillEnabled);
// Settings5 adds slots 29 and 30.
SETTINGS_SLOT(get_IsPinchZoomEnabled);
SETTINGS_SLOT(put_IsPinchZoomEnabled);
// Settings6 adds slots 31 and 32, which end the table at 33 slots.
SETTINGS_SLOT(get_IsSwipeNavigationEnabled);
SETTINGS_SLOT(put_IsSwipeNavigationEnabled);
ENDS_WITH(SettingsVtbl, put_IsSwipeNavigationEnabled);

// Three members in slots 3 to 5. The object is the browser's and is only called from our side, so
// its size is not compared.
SAME_UNKNOWN(WebMessageReceivedArgsVtbl, ICoreWebView2WebMessageReceivedEventArgsVtbl);
SAME_SLOT(WebMessageReceivedArgsVtbl, ICoreWebView2WebMessageReceivedEventArgsVtbl, get_Source);
SAME_SLOT(WebMessageReceivedArgsVtbl, ICoreWebView2WebMessageReceivedEventArgsVtbl, get_WebMessageAsJson);
SAME_SLOT(WebMessageReceivedArgsVtbl, ICoreWebView2WebMessageReceivedEventArgsVtbl, TryGetWebMessageAsString);
ENDS_WITH(WebMessageReceivedArgsVtbl, TryGetWebMessageAsString);

#define NEW_WINDOW_SLOT(member) SAME_SLOT(NewWindowRequestedArgsVtbl, ICoreWebView2NewWindowRequestedEventArgsVtbl, member)
SAME_UNKNOWN(NewWindowRequestedArgsVtbl, ICoreWebView2NewWindowRequestedEventArgsVtbl);
NEW_WINDOW_SLOT(get_Uri);
// In this interface the setter comes before the getter, for NewWindow and for Handled alike,
// unlike the settings above. The order has to stay as it is: exchanging the two in our table would
// make a read call the write.
NEW_WINDOW_SLOT(put_NewWindow);
NEW_WINDOW_SLOT(get_NewWindow);
NEW_WINDOW_SLOT(put_Handled);
NEW_WINDOW_SLOT(get_Handled);
NEW_WINDOW_SLOT(get_IsUserInitiated);
NEW_WINDOW_SLOT(GetDeferral);
NEW_WINDOW_SLOT(get_WindowFeatures);
ENDS_WITH(NewWindowRequestedArgsVtbl, get_WindowFeatures);

#define PERMISSION_SLOT(member) SAME_SLOT(PermissionRequestedArgsVtbl, ICoreWebView2PermissionRequestedEventArgsVtbl, member)
// PermissionKind and State are SDK enums and may appear as int32_t on our side. The getters take a
// pointer to one and put_State takes the value, and same_parameter covers both forms.
SAME_UNKNOWN(PermissionRequestedArgsVtbl, ICoreWebView2PermissionRequestedEventArgsVtbl);
PERMISSION_SLOT(get_Uri);
PERMISSION_SLOT(get_PermissionKind);
PERMISSION_SLOT(get_IsUserInitiated);
PERMISSION_SLOT(get_State);
PERMISSION_SLOT(put_State);
PERMISSION_SLOT(GetDeferral);
ENDS_WITH(PermissionRequestedArgsVtbl, GetDeferral);

#define STARTING_SLOT(member) SAME_SLOT(NavigationStartingArgsVtbl, ICoreWebView2NavigationStartingEventArgsVtbl, member)
// Seven members, slots 3 to 9. Cancel has its getter first here, at 7, with the setter at 8.
SAME_UNKNOWN(NavigationStartingArgsVtbl, ICoreWebView2NavigationStartingEventArgsVtbl);
STARTING_SLOT(get_Uri);
STARTING_SLOT(get_IsUserInitiated);
STARTING_SLOT(get_IsRedirected);
STARTING_SLOT(get_RequestHeaders);
STARTING_SLOT(get_Cancel);
STARTING_SLOT(put_Cancel);
STARTING_SLOT(get_NavigationId);
ENDS_WITH(NavigationStartingArgsVtbl, get_NavigationId);

// Two members, slots 3 and 4.
SAME_UNKNOWN(ContentLoadingArgsVtbl, ICoreWebView2ContentLoadingEventArgsVtbl);
SAME_SLOT(ContentLoadingArgsVtbl, ICoreWebView2ContentLoadingEventArgsVtbl, get_IsErrorPage);
SAME_SLOT(ContentLoadingArgsVtbl, ICoreWebView2ContentLoadingEventArgsVtbl, get_NavigationId);
ENDS_WITH(ContentLoadingArgsVtbl, get_NavigationId);

// One member, slot 3, whose result is an enum; the kinds that the client tells apart are compared
// by value below.
SAME_UNKNOWN(ProcessFailedArgsVtbl, ICoreWebView2ProcessFailedEventArgsVtbl);
SAME_SLOT(ProcessFailedArgsVtbl, ICoreWebView2ProcessFailedEventArgsVtbl, get_ProcessFailedKind);
ENDS_WITH(ProcessFailedArgsVtbl, get_ProcessFailedKind);

// The handlers that we implement: the SDK's whole vtable, Invoke with the SDK's parameters.
#define SAME_HANDLER(ourVtbl, sdkVtbl) \
    SAME_UNKNOWN(ourVtbl, sdkVtbl);    \
    SAME_SLOT(ourVtbl, sdkVtbl, Invoke); \
    SAME_SIZE(ourVtbl, sdkVtbl)
// A handler's table is IUnknown's three slots and Invoke in slot 3, so 32 bytes with 8-byte
// pointers. The browser calls through it, which is why size, offsets and parameters must all
// agree: a wrong Invoke would be entered with arguments that it does not expect. The environment
// and controller pointers in these first two are matched through sdk_of.
SAME_HANDLER(EnvironmentCompletedVtbl, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl);
SAME_HANDLER(ControllerCompletedVtbl, ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl);
// For the event handlers Invoke receives the sending web view and the event's arguments, so these
// lines also depend on the sdk_of entries for CoreWebView and the argument types.
SAME_HANDLER(WebMessageReceivedVtbl, ICoreWebView2WebMessageReceivedEventHandlerVtbl);
SAME_HANDLER(NewWindowRequestedVtbl, ICoreWebView2NewWindowRequestedEventHandlerVtbl);
SAME_HANDLER(PermissionRequestedVtbl, ICoreWebView2PermissionRequestedEventHandlerVtbl);
SAME_HANDLER(NavigationStartingVtbl, ICoreWebView2NavigationStartingEventHandlerVtbl);
SAME_HANDLER(ContentLoadingVtbl, ICoreWebView2ContentLoadingEventHandlerVtbl);
SAME_HANDLER(ProcessFailedVtbl, ICoreWebView2ProcessFailedEventHandlerVtbl);
// Our one ScriptCompletedVtbl serves two SDK handlers, since both call Invoke with a result code
// and a string. It is checked against each, so a change that suits only one of them stops the
// build. Their IIDs differ and are compared separately.
SAME_HANDLER(ScriptCompletedVtbl, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandlerVtbl);
SAME_HANDLER(ScriptCompletedVtbl, ICoreWebView2ExecuteScriptCompletedHandlerVtbl);

// The signature checks accept int32_t for any SDK enum of that width, so they say nothing about
// the numbers. These lines tie the values that the client uses to the SDK's.
static_assert(ours::PERMISSION_KIND_CLIPBOARD_READ == COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ);
static_assert(ours::PERMISSION_STATE_ALLOW == COREWEBVIEW2_PERMISSION_STATE_ALLOW);
static_assert(ours::PROCESS_FAILED_BROWSER_EXITED == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
static_assert(ours::PROCESS_FAILED_RENDER_EXITED == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
static_assert(ours::PROCESS_FAILED_RENDER_UNRESPONSIVE == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
static_assert(ours::MOVE_FOCUS_PROGRAMMATIC == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

// --------------------------------------------------------------------------------- the stand-in's

// A slot number of the stand-in is the SDK member's; a table size is the SDK vtable's.
#define STANDIN_SLOT(number, sdkVtbl, member) \
    static_assert(standin::slot::number == slot_of(offsetof(sdkVtbl, member)), "stand-in " #sdkVtbl "::" #member " is not slot standin::slot::" #number)
// The size is given in slots, IUnknown's three included, so it is one more than the number of the
// last slot.
#define STANDIN_SIZE(number, sdkVtbl) \
    static_assert(standin::slot::number == slot_of(sizeof(sdkVtbl)), "stand-in standin::slot::" #number " is not the size of " #sdkVtbl)

// One handler is enough for this number: a handler has a single member of its own after IUnknown,
// so Invoke is slot 3 in each of them.
STANDIN_SLOT(invoke, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl, Invoke);

// Only getters are numbered, and no size: the options object is the client's, and its table has
// been held to the SDK's full size above.
STANDIN_SLOT(options_get_arguments, ICoreWebView2EnvironmentOptionsVtbl, get_AdditionalBrowserArguments);
STANDIN_SLOT(options_get_language, ICoreWebView2EnvironmentOptionsVtbl, get_Language);
STANDIN_SLOT(options_get_target_version, ICoreWebView2EnvironmentOptionsVtbl, get_TargetCompatibleBrowserVersion);
STANDIN_SLOT(options_get_single_sign_on, ICoreWebView2EnvironmentOptionsVtbl, get_AllowSingleSignOnUsingOSPrimaryAccount);

STANDIN_SLOT(environment_create_controller, ICoreWebView2EnvironmentVtbl, CreateCoreWebView2Controller);
STANDIN_SIZE(environment_size, ICoreWebView2EnvironmentVtbl);

// Not every controller slot has a number here. The ones left out, such as the focus events, are
// covered by the size alone, which makes the table long enough to have a place for them.
STANDIN_SLOT(controller_get_visible, ICoreWebView2Controller2Vtbl, get_IsVisible);
STANDIN_SLOT(controller_put_visible, ICoreWebView2Controller2Vtbl, put_IsVisible);
STANDIN_SLOT(controller_get_bounds, ICoreWebView2Controller2Vtbl, get_Bounds);
STANDIN_SLOT(controller_put_bounds, ICoreWebView2Controller2Vtbl, put_Bounds);
STANDIN_SLOT(controller_get_zoom, ICoreWebView2Controller2Vtbl, get_ZoomFactor);
STANDIN_SLOT(controller_put_zoom, ICoreWebView2Controller2Vtbl, put_ZoomFactor);
STANDIN_SLOT(controller_move_focus, ICoreWebView2Controller2Vtbl, MoveFocus);
STANDIN_SLOT(controller_get_parent, ICoreWebView2Controller2Vtbl, get_ParentWindow);
STANDIN_SLOT(controller_put_parent, ICoreWebView2Controller2Vtbl, put_ParentWindow);
STANDIN_SLOT(controller_notify_moved, ICoreWebView2Controller2Vtbl, NotifyParentWindowPositionChanged);
STANDIN_SLOT(controller_close, ICoreWebView2Controller2Vtbl, Close);
STANDIN_SLOT(controller_get_view, ICoreWebView2Controller2Vtbl, get_CoreWebView2);
STANDIN_SLOT(controller_get_background, ICoreWebView2Controller2Vtbl, get_DefaultBackgroundColor);
STANDIN_SLOT(controller_put_background, ICoreWebView2Controller2Vtbl, put_DefaultBackgroundColor);
// Counted from Controller2, so the two background slots are inside the table.
STANDIN_SIZE(controller_size, ICoreWebView2Controller2Vtbl);

// The numbers agree with the client's table because both are tied to the same SDK members:
// view_navigate is 5 and view_execute_script is 29.
STANDIN_SLOT(view_get_settings, ICoreWebView2Vtbl, get_Settings);
STANDIN_SLOT(view_get_source, ICoreWebView2Vtbl, get_Source);
STANDIN_SLOT(view_navigate, ICoreWebView2Vtbl, Navigate);
STANDIN_SLOT(view_navigate_to_string, ICoreWebView2Vtbl, NavigateToString);
STANDIN_SLOT(view_add_navigation_starting, ICoreWebView2Vtbl, add_NavigationStarting);
STANDIN_SLOT(view_remove_navigation_starting, ICoreWebView2Vtbl, remove_NavigationStarting);
STANDIN_SLOT(view_add_content_loading, ICoreWebView2Vtbl, add_ContentLoading);
STANDIN_SLOT(view_remove_content_loading, ICoreWebView2Vtbl, remove_ContentLoading);
STANDIN_SLOT(view_add_source_changed, ICoreWebView2Vtbl, add_SourceChanged);
STANDIN_SLOT(view_remove_source_changed, ICoreWebView2Vtbl, remove_SourceChanged);
STANDIN_SLOT(view_add_history_changed, ICoreWebView2Vtbl, add_HistoryChanged);
STANDIN_SLOT(view_remove_history_changed, ICoreWebView2Vtbl, remove_HistoryChanged);
STANDIN_SLOT(view_add_navigation_completed, ICoreWebView2Vtbl, add_NavigationCompleted);
STANDIN_SLOT(view_remove_navigation_completed, ICoreWebView2Vtbl, remove_NavigationCompleted);
STANDIN_SLOT(view_add_permission, ICoreWebView2Vtbl, add_PermissionRequested);
STANDIN_SLOT(view_remove_permission, ICoreWebView2Vtbl, remove_PermissionRequested);
STANDIN_SLOT(view_add_process_failed, ICoreWebView2Vtbl, add_ProcessFailed);
STANDIN_SLOT(view_remove_process_failed, ICoreWebView2Vtbl, remove_ProcessFailed);
STANDIN_SLOT(view_add_script, ICoreWebView2Vtbl, AddScriptToExecuteOnDocumentCreated);
STANDIN_SLOT(view_remove_script, ICoreWebView2Vtbl, RemoveScriptToExecuteOnDocumentCreated);
STANDIN_SLOT(view_execute_script, ICoreWebView2Vtbl, ExecuteScript);
STANDIN_SLOT(view_reload, ICoreWebView2Vtbl, Reload);
STANDIN_SLOT(view_post_json, ICoreWebView2Vtbl, PostWebMessageAsJson);
STANDIN_SLOT(view_post_string, ICoreWebView2Vtbl, PostWebMessageAsString);
STANDIN_SLOT(view_add_message, ICoreWebView2Vtbl, add_WebMessageReceived);
STANDIN_SLOT(view_remove_message, ICoreWebView2Vtbl, remove_WebMessageReceived);
STANDIN_SLOT(view_browser_process_id, ICoreWebView2Vtbl, get_BrowserProcessId);
STANDIN_SLOT(view_stop, ICoreWebView2Vtbl, Stop);
STANDIN_SLOT(view_add_new_window, ICoreWebView2Vtbl, add_NewWindowRequested);
STANDIN_SLOT(view_remove_new_window, ICoreWebView2Vtbl, remove_NewWindowRequested);
// The size is the SDK's whole table, not that of our CoreWebViewVtbl, which is only required to
// match up to its own last member.
STANDIN_SIZE(view_size, ICoreWebView2Vtbl);

// Slots 21 and 22, the text pair between the two runs of booleans; they need numbers of their own
// because the rule for the pairs does not fit them.
STANDIN_SLOT(settings_user_agent_get, ICoreWebView2Settings6Vtbl, get_UserAgent);
STANDIN_SLOT(settings_user_agent_put, ICoreWebView2Settings6Vtbl, put_UserAgent);
STANDIN_SIZE(settings_size, ICoreWebView2Settings6Vtbl);
// The stand-in keeps Settings 1-6 as boolean pairs, getter first: the SDK's order.
static_assert(slot_of(offsetof(ICoreWebView2Settings6Vtbl, get_IsScriptEnabled)) == 3 &&
                  slot_of(offsetof(ICoreWebView2Settings6Vtbl, put_IsBuiltInErrorPageEnabled)) == 20 &&
                  slot_of(offsetof(ICoreWebView2Settings6Vtbl, get_AreBrowserAcceleratorKeysEnabled)) == 23 &&
                  slot_of(offsetof(ICoreWebView2Settings6Vtbl, put_IsSwipeNavigationEnabled)) == 32,
              "stand-in settings: the SDK's boolean pairs are not at 3-20 and 23-32");

STANDIN_SLOT(message_get_source, ICoreWebView2WebMessageReceivedEventArgsVtbl, get_Source);
STANDIN_SLOT(message_get_json, ICoreWebView2WebMessageReceivedEventArgsVtbl, get_WebMessageAsJson);
STANDIN_SLOT(message_get_string, ICoreWebView2WebMessageReceivedEventArgsVtbl, TryGetWebMessageAsString);
STANDIN_SIZE(message_size, ICoreWebView2WebMessageReceivedEventArgsVtbl);

// Here too the setters stand before the getters: 4 and 5 for the new window, 6 and 7 for Handled.
STANDIN_SLOT(new_window_get_uri, ICoreWebView2NewWindowRequestedEventArgsVtbl, get_Uri);
STANDIN_SLOT(new_window_put_new_window, ICoreWebView2NewWindowRequestedEventArgsVtbl, put_NewWindow);
STANDIN_SLOT(new_window_get_new_window, ICoreWebView2NewWindowRequestedEventArgsVtbl, get_NewWindow);
STANDIN_SLOT(new_window_put_handled, ICoreWebView2NewWindowRequestedEventArgsVtbl, put_Handled);
STANDIN_SLOT(new_window_get_handled, ICoreWebView2NewWindowRequestedEventArgsVtbl, get_Handled);
STANDIN_SLOT(new_window_get_user_initiated, ICoreWebView2NewWindowRequestedEventArgsVtbl, get_IsUserInitiated);
STANDIN_SIZE(new_window_size, ICoreWebView2NewWindowRequestedEventArgsVtbl);

// All six members are numbered, slots 3 to 8.
STANDIN_SLOT(permission_get_uri, ICoreWebView2PermissionRequestedEventArgsVtbl, get_Uri);
STANDIN_SLOT(permission_get_kind, ICoreWebView2PermissionRequestedEventArgsVtbl, get_PermissionKind);
STANDIN_SLOT(permission_get_user_initiated, ICoreWebView2PermissionRequestedEventArgsVtbl, get_IsUserInitiated);
STANDIN_SLOT(permission_get_state, ICoreWebView2PermissionRequestedEventArgsVtbl, get_State);
STANDIN_SLOT(permission_put_state, ICoreWebView2PermissionRequestedEventArgsVtbl, put_State);
STANDIN_SLOT(permission_get_deferral, ICoreWebView2PermissionRequestedEventArgsVtbl, GetDeferral);
STANDIN_SIZE(permission_size, ICoreWebView2PermissionRequestedEventArgsVtbl);

STANDIN_SLOT(deferral_complete, ICoreWebView2DeferralVtbl, Complete);
STANDIN_SIZE(deferral_size, ICoreWebView2DeferralVtbl);

STANDIN_SLOT(starting_get_uri, ICoreWebView2NavigationStartingEventArgsVtbl, get_Uri);
STANDIN_SLOT(starting_get_user_initiated, ICoreWebView2NavigationStartingEventArgsVtbl, get_IsUserInitiated);
STANDIN_SLOT(starting_get_redirected, ICoreWebView2NavigationStartingEventArgsVtbl, get_IsRedirected);
// Slot 7, not 6: get_RequestHeaders lies between this and get_IsRedirected and has no number here.
STANDIN_SLOT(starting_get_cancel, ICoreWebView2NavigationStartingEventArgsVtbl, get_Cancel);
STANDIN_SLOT(starting_put_cancel, ICoreWebView2NavigationStartingEventArgsVtbl, put_Cancel);
STANDIN_SLOT(starting_get_id, ICoreWebView2NavigationStartingEventArgsVtbl, get_NavigationId);
STANDIN_SIZE(starting_size, ICoreWebView2NavigationStartingEventArgsVtbl);

// These arguments have no counterpart among the client's tables, so this is their only comparison
// with the SDK.
STANDIN_SLOT(completed_get_success, ICoreWebView2NavigationCompletedEventArgsVtbl, get_IsSuccess);
STANDIN_SLOT(completed_get_status, ICoreWebView2NavigationCompletedEventArgsVtbl, get_WebErrorStatus);
STANDIN_SLOT(completed_get_id, ICoreWebView2NavigationCompletedEventArgsVtbl, get_NavigationId);
STANDIN_SIZE(completed_size, ICoreWebView2NavigationCompletedEventArgsVtbl);

// One member again, in slot 3.
STANDIN_SLOT(source_changed_get_new_document, ICoreWebView2SourceChangedEventArgsVtbl, get_IsNewDocument);
STANDIN_SIZE(source_changed_size, ICoreWebView2SourceChangedEventArgsVtbl);

// The same two slots as in the client's ContentLoadingArgsVtbl, 3 for the error page flag and 4
// for the navigation's number.
STANDIN_SLOT(content_loading_get_error_page, ICoreWebView2ContentLoadingEventArgsVtbl, get_IsErrorPage);
STANDIN_SLOT(content_loading_get_id, ICoreWebView2ContentLoadingEventArgsVtbl, get_NavigationId);
STANDIN_SIZE(content_loading_size, ICoreWebView2ContentLoadingEventArgsVtbl);

STANDIN_SLOT(process_failed_get_kind, ICoreWebView2ProcessFailedEventArgsVtbl, get_ProcessFailedKind);
STANDIN_SIZE(process_failed_size, ICoreWebView2ProcessFailedEventArgsVtbl);

static_assert(standin::WEB_ERROR_OPERATION_CANCELED == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
static_assert(standin::PROCESS_FAILED_BROWSER_EXITED == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);

// ------------------------------------------------------------------------------------------ IIDs

namespace {

struct IidCase {
    const char* name;
    const GUID& ours;
    const GUID& sdk;
};

// The SDK's IIDs are link-time constants: compared when the program runs.
const IidCase IIDS[] = {
    {"client ICoreWebView2Environment", ours::IID_Environment, IID_ICoreWebView2Environment},
    {"client ICoreWebView2EnvironmentOptions", ours::IID_EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions},
    {"client ICoreWebView2Controller", ours::IID_Controller, IID_ICoreWebView2Controller},
    {"client ICoreWebView2Controller2", ours::IID_Controller2, IID_ICoreWebView2Controller2},
    {"client ICoreWebView2", ours::IID_WebView, IID_ICoreWebView2},
    {"client ICoreWebView2Settings", ours::IID_Settings, IID_ICoreWebView2Settings},
    {"client ICoreWebView2Settings3", ours::IID_Settings3, IID_ICoreWebView2Settings3},
    {"client ICoreWebView2Settings4", ours::IID_Settings4, IID_ICoreWebView2Settings4},
    {"client ICoreWebView2Settings5", ours::IID_Settings5, IID_ICoreWebView2Settings5},
    {"client ICoreWebView2Settings6", ours::IID_Settings6, IID_ICoreWebView2Settings6},
    {"client ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler", ours::IID_EnvironmentCompletedHandler,
     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler},
    {"client ICoreWebView2CreateCoreWebView2ControllerCompletedHandler", ours::IID_ControllerCompletedHandler,
     IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler},
    {"client ICoreWebView2WebMessageReceivedEventHandler", ours::IID_WebMessageReceivedHandler,
     IID_ICoreWebView2WebMessageReceivedEventHandler},
    {"client ICoreWebView2NewWindowRequestedEventHandler", ours::IID_NewWindowRequestedHandler,
     IID_ICoreWebView2NewWindowRequestedEventHandler},
    {"client ICoreWebView2PermissionRequestedEventHandler", ours::IID_PermissionRequestedHandler,
     IID_ICoreWebView2PermissionRequestedEventHandler},
    {"client ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler", ours::IID_AddScriptCompletedHandler,
     IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler},
    {"client ICoreWebView2ExecuteScriptCompletedHandler", ours::IID_ExecuteScriptCompletedHandler,
     IID_ICoreWebView2ExecuteScriptCompletedHandler},
    {"client ICoreWebView2NavigationStartingEventHandler", ours::IID_NavigationStartingHandler,
     IID_ICoreWebView2NavigationStartingEventHandler},
    {"client ICoreWebView2ContentLoadingEventHandler", ours::IID_ContentLoadingHandler,
     IID_ICoreWebView2ContentLoadingEventHandler},
    {"client ICoreWebView2ProcessFailedEventHandler", ours::IID_ProcessFailedHandler,
     IID_ICoreWebView2ProcessFailedEventHandler},

    {"stand-in ICoreWebView2Environment", standin::iid::environment, IID_ICoreWebView2Environment},
    {"stand-in ICoreWebView2EnvironmentOptions", standin::iid::options, IID_ICoreWebView2EnvironmentOptions},
    {"stand-in ICoreWebView2Controller", standin::iid::controller, IID_ICoreWebView2Controller},
    {"stand-in ICoreWebView2Controller2", standin::iid::controller2, IID_ICoreWebView2Controller2},
    {"stand-in ICoreWebView2", standin::iid::view, IID_ICoreWebView2},
    {"stand-in ICoreWebView2Settings", standin::iid::settings1, IID_ICoreWebView2Settings},
    {"stand-in ICoreWebView2Settings2", standin::iid::settings2, IID_ICoreWebView2Settings2},
    {"stand-in ICoreWebView2Settings3", standin::iid::settings3, IID_ICoreWebView2Settings3},
    {"stand-in ICoreWebView2Settings4", standin::iid::settings4, IID_ICoreWebView2Settings4},
    {"stand-in ICoreWebView2Settings5", standin::iid::settings5, IID_ICoreWebView2Settings5},
    {"stand-in ICoreWebView2Settings6", standin::iid::settings6, IID_ICoreWebView2Settings6},
    {"stand-in ICoreWebView2WebMessageReceivedEventArgs", standin::iid::message_args,
     IID_ICoreWebView2WebMessageReceivedEventArgs},
    {"stand-in ICoreWebView2NewWindowRequestedEventArgs", standin::iid::new_window_args,
     IID_ICoreWebView2NewWindowRequestedEventArgs},
    {"stand-in ICoreWebView2PermissionRequestedEventArgs", standin::iid::permission_args,
     IID_ICoreWebView2PermissionRequestedEventArgs},
    {"stand-in ICoreWebView2Deferral", standin::iid::deferral, IID_ICoreWebView2Deferral},
    {"stand-in ICoreWebView2NavigationStartingEventArgs", standin::iid::navigation_starting_args,
     IID_ICoreWebView2NavigationStartingEventArgs},
    {"stand-in ICoreWebView2NavigationCompletedEventArgs", standin::iid::navigation_completed_args,
     IID_ICoreWebView2NavigationCompletedEventArgs},
    {"stand-in ICoreWebView2SourceChangedEventArgs", standin::iid::source_changed_args,
     IID_ICoreWebView2SourceChangedEventArgs},
    {"stand-in ICoreWebView2ContentLoadingEventArgs", standin::iid::content_loading_args,
     IID_ICoreWebView2ContentLoadingEventArgs},
    {"stand-in ICoreWebView2ProcessFailedEventArgs", standin::iid::process_failed_args,
     IID_ICoreWebView2ProcessFailedEventArgs},
};

}  // namespace

// The compile-time checks have all passed once this program exists, so only the IIDs remain.
int main() {
    int wrong = 0;
    for (const IidCase& entry : IIDS) {
        // A difference does not end the loop, so a single run names every wrong IID.
        if (IsEqualGUID(entry.ours, entry.sdk)) continue;
        std::printf("%s: IID is not the SDK's\n", entry.name);
        ++wrong;
    }
    // The cast is needed because std::size returns a size_t and %d expects an int. With the 40
    // entries above a good run prints "0 of 40 IIDs differ from the SDK's".
    std::printf("%d of %d IIDs differ from the SDK's\n", wrong, static_cast<int>(std::size(IIDS)));
    // The exit code is 1 for any number of differences; the count is in the printed line only.
    return wrong == 0 ? 0 : 1;
}
