// ICoreWebView2EnvironmentOptions. QueryInterface answers IUnknown and the options interface
// with the same pointer; the later options interfaces are declined, which runtimes accept. The
// runtime reads the options from its own thread of work, possibly after the loader call has
// returned, so the object counts its references atomically and lives until the last is released.

#include "platform/windows/webview2_options.h"

#include <cwchar>
#include <utility>

namespace tavi::platform::webview2 {
namespace {

class Options final : public ICoreWebView2EnvironmentOptions {
public:
    Options(std::wstring browser_arguments, std::wstring language)
        : values_{std::move(browser_arguments), std::move(language), {}} {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_ICoreWebView2EnvironmentOptions)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return get(ARGUMENTS, value); }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return put(ARGUMENTS, value); }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return get(LANGUAGE, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(LANGUAGE, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return get(TARGET_VERSION, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return put(TARGET_VERSION, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (allow == nullptr) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

private:
    enum Value { ARGUMENTS, LANGUAGE, TARGET_VERSION, VALUE_COUNT };

    ~Options() = default;

    // A copy the runtime frees with CoTaskMemFree; a value never set is NULL.
    HRESULT get(Value which, LPWSTR* out) const {
        if (out == nullptr) return E_POINTER;
        const std::wstring& value = values_[which];
        *out = nullptr;
        if (value.empty()) return S_OK;
        *out = static_cast<LPWSTR>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
        if (*out == nullptr) return E_OUTOFMEMORY;
        std::wmemcpy(*out, value.c_str(), value.size() + 1);
        return S_OK;
    }
    HRESULT put(Value which, LPCWSTR value) {
        values_[which] = value != nullptr ? value : L"";
        return S_OK;
    }

    LONG references_ = 1;
    std::wstring values_[VALUE_COUNT];
    BOOL single_sign_on_ = FALSE;
};

}  // namespace

ComRef<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments,
                                                                 std::wstring language) {
    return ComRef<ICoreWebView2EnvironmentOptions>(new Options(std::move(browser_arguments), std::move(language)));
}

}  // namespace tavi::platform::webview2
