#pragma once
// Owning references to WebView2 objects, strings the runtime hands out, and the kit's handler
// objects made from functions.

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/windows/webview2_abi.h"

namespace tavi::platform::webview2 {

// One reference to a runtime object (anything with `vtbl->unknown`), released at the end.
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
        if (object != nullptr) object->vtbl->unknown.AddRef(object);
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
        if (T* object = std::exchange(object_, nullptr)) object->vtbl->unknown.Release(object);
    }

    // The same object as interface U, or an empty reference when it does not answer `iid`.
    template <class U>
    ComRef<U> query(const GUID& iid) const {
        ComRef<U> other;
        if (object_ == nullptr ||
            FAILED(object_->vtbl->unknown.QueryInterface(object_, iid, reinterpret_cast<void**>(other.out())))) {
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
    wchar_t** out() {
        CoTaskMemFree(std::exchange(text_, nullptr));
        return &text_;
    }
    std::wstring value() const { return text_ != nullptr ? std::wstring(text_) : std::wstring(); }

private:
    wchar_t* text_ = nullptr;
};

// A handler object around a function: the runtime holds its own references; the caller's one is
// released by the ComRef that make_handler returns.
template <class... Args>
class FunctionHandler {
public:
    using Function = std::function<HRESULT(Args...)>;

    static ComRef<Handler> make(const GUID& iid, Function function) {
        auto* handler = new FunctionHandler(iid, std::move(function));
        return ComRef<Handler>(reinterpret_cast<Handler*>(handler));
    }

private:
    FunctionHandler(const GUID& iid, Function function) : iid_(iid), function_(std::move(function)) {}

    static FunctionHandler* self(Handler* handler) { return reinterpret_cast<FunctionHandler*>(handler); }

    static HRESULT STDMETHODCALLTYPE query_interface(Handler* handler, REFIID iid, void** out) {
        if (out == nullptr) return E_POINTER;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, self(handler)->iid_)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        add_ref(handler);
        *out = handler;
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE add_ref(Handler* handler) {
        return static_cast<ULONG>(InterlockedIncrement(&self(handler)->references_));
    }
    static ULONG STDMETHODCALLTYPE release(Handler* handler) {
        const LONG left = InterlockedDecrement(&self(handler)->references_);
        if (left == 0) delete self(handler);
        return static_cast<ULONG>(left);
    }
    static HRESULT STDMETHODCALLTYPE invoke(Handler* handler, Args... args) {
        // The function may drop the last other reference to its owner: keep this object alive.
        add_ref(handler);
        const HRESULT result = self(handler)->function_(args...);
        release(handler);
        return result;
    }

    static constexpr HandlerVtbl<Args...> VTBL{{&query_interface, &add_ref, &release}, &invoke};

    const HandlerVtbl<Args...>* vtbl_ = &VTBL;  // first: the object's address is the interface's
    LONG references_ = 1;
    GUID iid_;
    Function function_;
};

// Args are given explicitly: make_handler<HRESULT, Environment*>(IID_…, [](HRESULT, Environment*) {…}).
template <class... Args>
ComRef<Handler> make_handler(const GUID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> function) {
    return FunctionHandler<Args...>::make(iid, std::move(function));
}

}  // namespace tavi::platform::webview2
