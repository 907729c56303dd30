#pragma once
// RAII owners for GLib and GObject resources of the Linux desktop backend.
//
// GObjectPtr<T> owns one reference of a GObject (g_object_unref on release). Adopt a reference
// the caller already owns ("transfer full") with the constructor; take a new one with ref().
// GPtr<T, free> owns any other GLib allocation with its own release function (GVariant, GError,
// strings from g_strdup, ...). Both are move-only. Main thread unless the type says otherwise.

#include <glib-object.h>

#include <utility>

namespace tavi::platform {

template <class T, void (*Release)(T*)>
class GPtr {
public:
    GPtr() = default;
    explicit GPtr(T* owned) : ptr_(owned) {}
    ~GPtr() { reset(); }
    GPtr(GPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GPtr& operator=(GPtr&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    GPtr(const GPtr&) = delete;
    GPtr& operator=(const GPtr&) = delete;

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    // For "out" parameters such as GError**: releases what is held first.
    T** out() {
        reset();
        return &ptr_;
    }
    T* release() { return std::exchange(ptr_, nullptr); }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset(T* owned = nullptr) {
        if (T* old = std::exchange(ptr_, owned)) Release(old);
    }

private:
    T* ptr_ = nullptr;
};

namespace gptr_detail {
template <class T>
void unref_object(T* object) {
    g_object_unref(object);
}
inline void free_chars(char* text) { g_free(text); }
}  // namespace gptr_detail

template <class T>
using GObjectPtr = GPtr<T, gptr_detail::unref_object<T>>;

// Takes a new reference of an object owned elsewhere ("transfer none").
template <class T>
GObjectPtr<T> ref_object(T* object) {
    return GObjectPtr<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

using GErrorPtr = GPtr<GError, g_error_free>;
using GVariantPtr = GPtr<GVariant, g_variant_unref>;
using GCharsPtr = GPtr<char, gptr_detail::free_chars>;

}  // namespace tavi::platform
