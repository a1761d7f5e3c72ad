#pragma once

// Owning handles for GLib objects, so no return path forgets an unref.

#include <glib-object.h>

#include <memory>

namespace inkforge::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
// Adds a reference of our own to a borrowed ("transfer none") object.
template <class T>
GObjectPtr<T> retain(T* object) {
  if (object != nullptr) g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

// For out-parameters: `GError* raw = nullptr; call(&raw); GErrorPtr error(raw);`
inline const char* error_text(const GErrorPtr& error) {
  return error ? error->message : "unknown error";
}

}  // namespace inkforge::gtk
