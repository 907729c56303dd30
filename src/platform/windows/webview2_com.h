#pragma once
// The SDK's WebView2 interfaces (WebView2.h), with owning references to its objects, strings the
// runtime hands out, and the kit's handler objects made from functions.

#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

#include <functional>
#include <string>
#include <utility>

namespace tavi::platform::webview2 {

// One reference to a COM object, released at the end.
template <class T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller holds (an out-parameter's).
    explicit ComRef(T* object) : object_(object) {}
    ~ComRef() { reset(); }
    ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    // A new reference to a borrowed object (an Invoke argument's).
    static ComRef borrowed(T* object) {
        if (object != nullptr) object->AddRef();
        return ComRef(object);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T** out() {
        reset();
        return &object_;
    }
    void reset() {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }

    // The same object as interface U (whose IID is `iid`), or an empty reference.
    template <class U>
    ComRef<U> query(const IID& iid) const {
        ComRef<U> other;
        if (object_ == nullptr || FAILED(object_->QueryInterface(iid, reinterpret_cast<void**>(other.out())))) {
            return ComRef<U>();
        }
        return other;
    }

private:
    T* object_ = nullptr;
};

// A string from a get_ method, freed with CoTaskMemFree.
class TaskString {
public:
    TaskString() = default;
    ~TaskString() { CoTaskMemFree(text_); }
    TaskString(const TaskString&) = delete;
    TaskString& operator=(const TaskString&) = delete;
    LPWSTR* out() {
        CoTaskMemFree(std::exchange(text_, nullptr));
        return &text_;
    }
    std::wstring value() const { return text_ != nullptr ? std::wstring(text_) : std::wstring(); }

private:
    LPWSTR text_ = nullptr;
};

// A handler object around a function, implementing the SDK's handler interface `Interface`,
// whose IID is `Iid`, with the arguments of its Invoke: the runtime holds its own references; the
// caller's one is released by the ComRef that make_handler returns. (x64 has one calling
// convention: the method's type carries none.)
template <class Interface, const IID& Iid, class Invoke = decltype(&Interface::Invoke)>
class FunctionHandler;

template <class Interface, const IID& Iid, class... Args>
class FunctionHandler<Interface, Iid, HRESULT (Interface::*)(Args...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;

    explicit FunctionHandler(Function function) : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, Iid)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        // The function may drop the last other reference to its owner: keep this object alive.
        AddRef();
        const HRESULT result = function_(args...);
        Release();
        return result;
    }

private:
    ~FunctionHandler() = default;

    LONG references_ = 1;
    Function function_;
};

// The SDK's handler interface ICoreWebView2<name> and its IID, named once, so that the two always
// belong together: make_handler<TAVI_WEBVIEW2_HANDLER(NavigationCompletedEventHandler)>(…).
#define TAVI_WEBVIEW2_HANDLER(name) ICoreWebView2##name, IID_ICoreWebView2##name

template <class Interface, const IID& Iid>
ComRef<Interface> make_handler(typename FunctionHandler<Interface, Iid>::Function function) {
    return ComRef<Interface>(new FunctionHandler<Interface, Iid>(std::move(function)));
}

}  // namespace tavi::platform::webview2
