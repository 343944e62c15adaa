// Owning handles for GLib resources, so no unref is scattered through the logic.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tessera::gtk {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static GObjectPtr adopt(T* p) { GObjectPtr r; r.p_ = p; return r; }
  // Adds a reference of its own (a "transfer none" value).
  static GObjectPtr ref(T* p) { GObjectPtr r; r.p_ = p ? static_cast<T*>(g_object_ref(p)) : nullptr; return r; }
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& o) noexcept { reset(); p_ = std::exchange(o.p_, nullptr); return *this; }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }
  void reset() { if (p_) g_object_unref(p_); p_ = nullptr; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A g_free'd string.
class GCharPtr {
 public:
  explicit GCharPtr(char* p = nullptr) : p_(p) {}
  GCharPtr(GCharPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GCharPtr(const GCharPtr&) = delete;
  GCharPtr& operator=(const GCharPtr&) = delete;
  ~GCharPtr() { g_free(p_); }
  const char* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  char* p_;
};

// A g_strfreev'd string vector.
class GStrvPtr {
 public:
  explicit GStrvPtr(char** p = nullptr) : p_(p) {}
  GStrvPtr(const GStrvPtr&) = delete;
  GStrvPtr& operator=(const GStrvPtr&) = delete;
  ~GStrvPtr() { g_strfreev(p_); }
  char** get() const { return p_; }

 private:
  char** p_;
};

}  // namespace tessera::gtk
