#pragma once
// Handler objects for the WebView2 runtime: IUnknown plus Invoke at slot 3, calling a
// std::function. The runtime takes its own references; the object goes with the last one.

#include <windows.h>

#include <atomic>
#include <functional>
#include <type_traits>

#include "shell/webview2_abi.hpp"

namespace kestrune::webview2 {

template <class Handler, class... Args>
class Callback final {
 public:
  using Function = std::function<HRESULT(Args...)>;

  explicit Callback(Function function) : object_(new Object{&kTable, {1}, new Function(std::move(function))}) {}
  ~Callback() { release(object_); }
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;

  // The handler, for a call that takes its own reference if it keeps it.
  Handler* get() const noexcept { return reinterpret_cast<Handler*>(object_); }

 private:
  struct Object;
  struct Table {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Object*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* AddRef)(Object*);
    ULONG(STDMETHODCALLTYPE* Release)(Object*);
    HRESULT(STDMETHODCALLTYPE* Invoke)(Object*, Args...);
  };
  // Standard layout, so that a pointer to it is a pointer to its table pointer.
  struct Object {
    const Table* table;
    std::atomic<ULONG> references;
    Function* function;
  };
  static_assert(std::is_standard_layout_v<Object>);
  static_assert(offsetof(Table, Invoke) == 3 * kSlot);

  static HRESULT STDMETHODCALLTYPE query_interface(Object* self, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kHandlerIid<Handler>)) {
      add_ref(self);
      *out = self;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(Object* self) { return ++self->references; }
  static ULONG STDMETHODCALLTYPE release(Object* self) {
    const ULONG left = --self->references;
    if (left == 0) {
      delete self->function;
      delete self;
    }
    return left;
  }
  static HRESULT STDMETHODCALLTYPE invoke(Object* self, Args... args) {
    try {
      return (*self->function)(args...);
    } catch (...) {
      return E_FAIL;  // nothing unwinds into the runtime
    }
  }

  static constexpr Table kTable{&query_interface, &add_ref, &release, &invoke};
  Object* object_;
};

// The handler types by the arguments their Invoke takes.
using EnvironmentCompleted = Callback<EnvironmentCompletedHandler, HRESULT, Environment*>;
using ControllerCompleted = Callback<ControllerCompletedHandler, HRESULT, Controller*>;
using WebMessageReceived = Callback<WebMessageReceivedEventHandler, WebView*, WebMessageReceivedEventArgs*>;
using WebResourceRequested = Callback<WebResourceRequestedEventHandler, WebView*, WebResourceRequestedEventArgs*>;
using NavigationStarting = Callback<NavigationStartingEventHandler, WebView*, NavigationStartingEventArgs*>;
using NavigationCompleted = Callback<NavigationCompletedEventHandler, WebView*, NavigationCompletedEventArgs*>;
using NewWindowRequested = Callback<NewWindowRequestedEventHandler, WebView*, NewWindowRequestedEventArgs*>;
using ScriptAdded = Callback<ScriptAddedHandler, HRESULT, LPCWSTR>;

}  // namespace kestrune::webview2
