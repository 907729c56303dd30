#pragma once
// One owner for every OS handle: file descriptors and sockets, Win32 HANDLEs, GObject references,
// GLib loops and sources, and any other value that one call releases.
//
// UniqueHandle<Traits> holds one value and releases it once: on destruction, on reset, and when
// another value is moved in. It is move-only; a moved-from owner holds nothing. An invalid value
// is never released, and an owner of nothing always gives Traits::invalid(), whichever invalid
// value it was handed. Traits supply:
//   using Value = ...;                       the handle type (int, HANDLE, GObject*, ...)
//   static constexpr Value invalid();        the value that owns nothing
//   static void close(Value);                releases a valid value
//   static bool is_valid(Value);             optional: when more than one value owns nothing
//                                            (a HANDLE is both null and INVALID_HANDLE_VALUE)
// The backends name their own owners with aliases: UniqueFd (platform/linux/unique_fd.h), the
// GLib owners (platform/linux/desktop/gobject_ptr.h), Handle and LocalMemory (platform/windows/handle.h),
// the window, icon and menu owners (platform/windows/window_handle.h) and Socket (beside the
// Winsock code, platform/windows/tcp_winsock.cpp).

#include <type_traits>
#include <utility>

namespace tavi::platform {

template <class Traits>
class UniqueHandle {
public:
    using Value = typename Traits::Value;

    UniqueHandle() = default;
    // Adopts a value the caller owns.
    explicit UniqueHandle(Value owned) : value_(holds(owned) ? owned : Traits::invalid()) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    // Safe onto itself too: the value is taken out before the old one (now none) is closed.
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Value get() const { return value_; }
    bool valid() const { return holds(value_); }
    explicit operator bool() const { return valid(); }

    // Member access for owners of pointers.
    Value operator->() const
        requires std::is_pointer_v<Value>
    {
        return value_;
    }

    // Gives the value up without releasing it; the owner is left holding nothing.
    [[nodiscard]] Value release() { return std::exchange(value_, Traits::invalid()); }

    // Releases what is held, then holds `owned`.
    void reset(Value owned = Traits::invalid()) {
        const Value old = std::exchange(value_, holds(owned) ? owned : Traits::invalid());
        if (holds(old)) Traits::close(old);
    }

    // For "out" parameters (GError**, HANDLE* of DuplicateHandle): releases what is held first.
    Value* out() {
        reset();
        return &value_;
    }

private:
    static bool holds(Value value) {
        if constexpr (requires { Traits::is_valid(value); }) {
            return Traits::is_valid(value);
        } else {
            return value != Traits::invalid();
        }
    }

    Value value_ = Traits::invalid();
};

// Traits for a pointer released by one function, such as g_object_unref or g_free.
template <class T, void (*Release)(T*)>
struct ReleasedBy {
    using Value = T*;
    static constexpr Value invalid() { return nullptr; }
    static void close(Value value) { Release(value); }
};

}  // namespace tavi::platform
