#pragma once
// Owners of GLib and GObject resources of the Linux desktop backend (platform/unique_handle.h).
//
// GObjectPtr<T> owns one reference of a GObject (g_object_unref on release). Adopt a reference
// the caller already owns ("transfer full") with the constructor; take a new one with
// ref_object(). GPtr<T, free> owns any other GLib allocation with its own release function
// (GVariant, GError, strings from g_strdup, main loops, sources, ...). All are move-only. Main
// thread unless the type says otherwise.

#include <glib-object.h>

#include "platform/unique_handle.h"

namespace tavi::platform {

template <class T, void (*Release)(T*)>
using GPtr = UniqueHandle<ReleasedBy<T, Release>>;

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
// A main loop or context reference, and a source reference (g_source_unref does not remove an
// attached source from its context; g_source_destroy does that).
using GMainLoopPtr = GPtr<GMainLoop, g_main_loop_unref>;
using GMainContextPtr = GPtr<GMainContext, g_main_context_unref>;
using GSourcePtr = GPtr<GSource, g_source_unref>;

}  // namespace tavi::platform
