// Owning wrappers for the C handles of GLib, GTK and WebKit, so no shell code
// releases anything by hand.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace korvu::shell {

// A strong reference to a GObject.
template <class T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller already owns (a *_new result).
  static GRef adopt(T* p) {
    GRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static GRef retain(T* p) {
    GRef r;
    r.p_ = p ? static_cast<T*>(g_object_ref(p)) : nullptr;
    return r;
  }
  GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GRef& operator=(GRef&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  GRef(const GRef& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  GRef& operator=(const GRef& o) {
    if (this != &o) *this = GRef(o);
    return *this;
  }
  ~GRef() { reset(); }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) g_object_unref(p_);
    p_ = nullptr;
  }
  // Hands the reference to the caller.
  T* release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct GStrvDeleter {
  void operator()(gchar** v) const { g_strfreev(v); }
};
struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GSListDeleter {
  void operator()(GSList* l) const { g_slist_free_full(l, g_free); }
};

using GChars = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GStrv = std::unique_ptr<gchar*, GStrvDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using GPathList = std::unique_ptr<GSList, GSListDeleter>;  // a list of g_malloc'd strings

// GBytes that own a std::string without copying it (file contents can be large).
inline GBytesPtr bytesOf(std::string&& text) {
  auto* owned = new std::string(std::move(text));
  return GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
}

}  // namespace korvu::shell
