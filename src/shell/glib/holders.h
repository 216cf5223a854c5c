#pragma once

// Ownership of GLib resources in C++ types: no bare g_free / g_object_unref in facility code.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell {

// A unique holder for a GLib type with its free function, e.g. Unique<GError, g_error_free>.
template <auto free_fn>
struct Freer {
  template <typename T>
  void operator()(T* pointer) const noexcept {
    free_fn(pointer);
  }
};
template <typename T, auto free_fn>
using Unique = std::unique_ptr<T, Freer<free_fn>>;

using UniqueChars = Unique<char, g_free>;
using UniqueStrv = Unique<char*, g_strfreev>;
using UniqueError = Unique<GError, g_error_free>;
using UniqueBytes = Unique<GBytes, g_bytes_unref>;
using UniqueVariant = Unique<GVariant, g_variant_unref>;

// Fills a holder through a C out-parameter: g_file_get_contents(path, out(text), ...).
// The holder takes the pointer when the full expression ends.
template <typename Holder>
class OutParam {
 public:
  explicit OutParam(Holder& holder) : holder_(holder) {}
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  ~OutParam() { holder_.reset(raw_); }
  operator typename Holder::pointer *() { return &raw_; }  // NOLINT: converts by design

 private:
  Holder& holder_;
  typename Holder::pointer raw_ = nullptr;
};
template <typename Holder>
OutParam<Holder> out(Holder& holder) {
  return OutParam<Holder>(holder);
}

// A strong reference to a GObject. Built only through adopt (takes over a reference the caller
// owns, e.g. from a *_new function), retain (adds a reference) or sink (takes the floating
// reference a new widget comes with), so ownership shows at the call.
template <typename T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* object) { return Ref(object); }
  static Ref retain(T* object) {
    if (object != nullptr) {
      g_object_ref(object);
    }
    return Ref(object);
  }
  static Ref sink(T* object) {
    if (object != nullptr) {
      g_object_ref_sink(object);
    }
    return Ref(object);
  }
  Ref(const Ref& other) : object_(other.object_) {
    if (object_ != nullptr) {
      g_object_ref(object_);
    }
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_ != nullptr) {
      g_object_unref(object_);
    }
  }

  [[nodiscard]] T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Owns one signal handler and disconnects it on destruction. Holds the instance weakly, so the
// order in which the instance and the connection go away does not matter.
class SignalConnection {
 public:
  SignalConnection() { g_weak_ref_init(&instance_, nullptr); }
  static SignalConnection connect(gpointer instance, const char* signal, GCallback handler,
                                  gpointer data) {
    return {instance, g_signal_connect(instance, signal, handler, data)};
  }
  static SignalConnection connect_after(gpointer instance, const char* signal, GCallback handler,
                                        gpointer data) {
    return {instance, g_signal_connect_after(instance, signal, handler, data)};
  }
  SignalConnection(gpointer instance, gulong handler_id) : handler_id_(handler_id) {
    g_weak_ref_init(&instance_, instance);
  }
  SignalConnection(SignalConnection&& other) noexcept : SignalConnection() { swap(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    SignalConnection old(std::move(other));
    swap(old);
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() {
    if (gpointer instance = g_weak_ref_get(&instance_); instance != nullptr) {
      g_signal_handler_disconnect(instance, handler_id_);
      g_object_unref(instance);
    }
    g_weak_ref_clear(&instance_);
  }

 private:
  void swap(SignalConnection& other) noexcept {
    gpointer mine = g_weak_ref_get(&instance_);
    gpointer theirs = g_weak_ref_get(&other.instance_);
    g_weak_ref_set(&instance_, theirs);
    g_weak_ref_set(&other.instance_, mine);
    if (mine != nullptr) {
      g_object_unref(mine);
    }
    if (theirs != nullptr) {
      g_object_unref(theirs);
    }
    std::swap(handler_id_, other.handler_id_);
  }
  GWeakRef instance_{};
  gulong handler_id_ = 0;
};

}  // namespace shell
