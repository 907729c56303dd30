// ICoreWebView2EnvironmentOptions. QueryInterface answers IUnknown and the options interface
// with the same pointer; the later options interfaces are declined, which runtimes accept. The
// runtime reads the options from its own thread of work, possibly after the loader call has
// returned, so the object counts its references atomically and lives until the last is released.

#include "platform/windows/webview2_options.h"

#include <cwchar>
#include <utility>

namespace tavi::platform::webview2 {
namespace {

class Options {
public:
    Options(std::wstring browser_arguments, std::wstring language)
        : values_{std::move(browser_arguments), std::move(language), {}} {}

    EnvironmentOptions* as_interface() { return reinterpret_cast<EnvironmentOptions*>(this); }

private:
    enum Value { ARGUMENTS, LANGUAGE, TARGET_VERSION, VALUE_COUNT };

    static Options* self(EnvironmentOptions* options) { return reinterpret_cast<Options*>(options); }

    // A copy the runtime frees with CoTaskMemFree; a value never set is NULL.
    static HRESULT get(EnvironmentOptions* options, Value which, wchar_t** out) {
        if (out == nullptr) return E_POINTER;
        const std::wstring& value = self(options)->values_[which];
        *out = nullptr;
        if (value.empty()) return S_OK;
        *out = static_cast<wchar_t*>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
        if (*out == nullptr) return E_OUTOFMEMORY;
        std::wmemcpy(*out, value.c_str(), value.size() + 1);
        return S_OK;
    }
    static HRESULT put(EnvironmentOptions* options, Value which, const wchar_t* value) {
        self(options)->values_[which] = value != nullptr ? value : L"";
        return S_OK;
    }

    static HRESULT STDMETHODCALLTYPE query_interface(EnvironmentOptions* options, REFIID iid, void** out) {
        if (out == nullptr) return E_POINTER;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_EnvironmentOptions)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        add_ref(options);
        *out = options;
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE add_ref(EnvironmentOptions* options) {
        return static_cast<ULONG>(InterlockedIncrement(&self(options)->references_));
    }
    static ULONG STDMETHODCALLTYPE release(EnvironmentOptions* options) {
        const LONG left = InterlockedDecrement(&self(options)->references_);
        if (left == 0) delete self(options);
        return static_cast<ULONG>(left);
    }
    static HRESULT STDMETHODCALLTYPE get_arguments(EnvironmentOptions* o, wchar_t** v) { return get(o, ARGUMENTS, v); }
    static HRESULT STDMETHODCALLTYPE put_arguments(EnvironmentOptions* o, const wchar_t* v) { return put(o, ARGUMENTS, v); }
    static HRESULT STDMETHODCALLTYPE get_language(EnvironmentOptions* o, wchar_t** v) { return get(o, LANGUAGE, v); }
    static HRESULT STDMETHODCALLTYPE put_language(EnvironmentOptions* o, const wchar_t* v) { return put(o, LANGUAGE, v); }
    static HRESULT STDMETHODCALLTYPE get_version(EnvironmentOptions* o, wchar_t** v) { return get(o, TARGET_VERSION, v); }
    static HRESULT STDMETHODCALLTYPE put_version(EnvironmentOptions* o, const wchar_t* v) {
        return put(o, TARGET_VERSION, v);
    }
    static HRESULT STDMETHODCALLTYPE get_single_sign_on(EnvironmentOptions* options, BOOL* value) {
        if (value == nullptr) return E_POINTER;
        *value = self(options)->single_sign_on_;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE put_single_sign_on(EnvironmentOptions* options, BOOL value) {
        self(options)->single_sign_on_ = value;
        return S_OK;
    }

    static constexpr EnvironmentOptionsVtbl VTBL{
        {&query_interface, &add_ref, &release}, &get_arguments, &put_arguments, &get_language, &put_language,
        &get_version, &put_version, &get_single_sign_on, &put_single_sign_on};

    const EnvironmentOptionsVtbl* vtbl_ = &VTBL;  // first: the object's address is the interface's
    LONG references_ = 1;
    std::wstring values_[VALUE_COUNT];
    BOOL single_sign_on_ = FALSE;
};

}  // namespace

ComRef<EnvironmentOptions> make_environment_options(std::wstring browser_arguments, std::wstring language) {
    return ComRef<EnvironmentOptions>((new Options(std::move(browser_arguments), std::move(language)))->as_interface());
}

}  // namespace tavi::platform::webview2
