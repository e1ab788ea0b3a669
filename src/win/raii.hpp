#pragma once
// Owners for Windows resources: one move-only template, one alias per kind.

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>

#include <utility>

namespace kestrune::win {

// Traits: `type`, the value meaning "nothing" and how to let go of a value.
template <class Traits>
class Unique {
 public:
  using T = typename Traits::type;

  Unique() noexcept = default;
  explicit Unique(T value) noexcept : value_(value) {}
  Unique(Unique&& other) noexcept : value_(std::exchange(other.value_, Traits::invalid())) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, Traits::invalid()));
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  ~Unique() { reset(); }

  T get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::invalid(); }
  // For APIs that write the resource through a pointer.
  T* put() noexcept {
    reset();
    return &value_;
  }
  T release() noexcept { return std::exchange(value_, Traits::invalid()); }
  void reset(T value = Traits::invalid()) noexcept {
    if (value_ != Traits::invalid()) Traits::close(value_);
    value_ = value;
  }

 private:
  T value_ = Traits::invalid();
};

namespace traits {
struct Handle {  // processes, threads, events: null when empty
  using type = HANDLE;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { ::CloseHandle(h); }
};
struct File {  // CreateFileW reports failure as INVALID_HANDLE_VALUE
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type h) noexcept { ::CloseHandle(h); }
};
struct Find {
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type h) noexcept { ::FindClose(h); }
};
struct Key {
  using type = HKEY;
  static type invalid() noexcept { return nullptr; }
  static void close(type k) noexcept { ::RegCloseKey(k); }
};
struct Module {
  using type = HMODULE;
  static type invalid() noexcept { return nullptr; }
  static void close(type m) noexcept { ::FreeLibrary(m); }
};
struct Window {  // destroyed on the thread that made it
  using type = HWND;
  static type invalid() noexcept { return nullptr; }
  static void close(type w) noexcept { ::DestroyWindow(w); }
};
struct Icon {
  using type = HICON;
  static type invalid() noexcept { return nullptr; }
  static void close(type i) noexcept { ::DestroyIcon(i); }
};
template <class T>
struct CoTaskMemory {  // what COM hands over for the caller to free
  using type = T*;
  static type invalid() noexcept { return nullptr; }
  static void close(type p) noexcept { ::CoTaskMemFree(p); }
};
template <class T>
struct LocalMemory {  // what the system allocates with LocalAlloc (FormatMessageW, CommandLineToArgvW)
  using type = T*;
  static type invalid() noexcept { return nullptr; }
  static void close(type p) noexcept { ::LocalFree(p); }
};
struct EnvironmentStrings {  // what GetEnvironmentStringsW hands over
  using type = wchar_t*;
  static type invalid() noexcept { return nullptr; }
  static void close(type p) noexcept { ::FreeEnvironmentStringsW(p); }
};
struct Bstr {
  using type = BSTR;
  static type invalid() noexcept { return nullptr; }
  static void close(type b) noexcept { ::SysFreeString(b); }
};
}  // namespace traits

using UniqueHandle = Unique<traits::Handle>;
using UniqueFile = Unique<traits::File>;
using UniqueFind = Unique<traits::Find>;
using UniqueKey = Unique<traits::Key>;
using UniqueModule = Unique<traits::Module>;
using UniqueWindow = Unique<traits::Window>;
using UniqueIcon = Unique<traits::Icon>;
template <class T>
using UniqueCoTaskMemory = Unique<traits::CoTaskMemory<T>>;
using UniqueCoTaskString = UniqueCoTaskMemory<wchar_t>;
template <class T>
using UniqueLocalMemory = Unique<traits::LocalMemory<T>>;
using UniqueLocalString = UniqueLocalMemory<wchar_t>;
using UniqueBstr = Unique<traits::Bstr>;
using UniqueEnvironmentStrings = Unique<traits::EnvironmentStrings>;

// A COM interface pointer, released when it goes.
template <class I>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr& o) noexcept : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(const ComPtr& o) noexcept {
    ComPtr copy(o);
    std::swap(p_, copy.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a pointer that already carries a reference.
  static ComPtr attach(I* p) noexcept {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  I* get() const noexcept { return p_; }
  I* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  I** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  void reset() noexcept {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

 private:
  I* p_ = nullptr;
};

// A PROPVARIANT that is cleared whatever happens.
class UniquePropVariant {
 public:
  UniquePropVariant() noexcept { PropVariantInit(&value_); }
  UniquePropVariant(const UniquePropVariant&) = delete;
  UniquePropVariant& operator=(const UniquePropVariant&) = delete;
  ~UniquePropVariant() { PropVariantClear(&value_); }
  PROPVARIANT* get() noexcept { return &value_; }
  const PROPVARIANT& operator*() const noexcept { return value_; }

 private:
  PROPVARIANT value_;
};

// COM for the calling thread, in a single-threaded apartment; uninitialised on scope exit
// only when this object initialised it.
class ComApartment {
 public:
  ComApartment() noexcept : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  HRESULT result() const noexcept { return result_; }

 private:
  HRESULT result_;
};

}  // namespace kestrune::win
