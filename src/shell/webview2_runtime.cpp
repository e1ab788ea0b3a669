#include "shell/webview2_runtime.hpp"

#include <shlobj.h>

#include "core/path.hpp"
#include "core/text.hpp"
#include "win/error.hpp"
#include "win/registry.hpp"
#include "win/text.hpp"

namespace kestrune {
namespace {

constexpr wchar_t kLibrary[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

win::UniqueKey open(const RuntimeKey& key) {
  win::UniqueKey opened;
  if (::RegOpenKeyExW(key.root, key.path, 0, KEY_READ | key.view, opened.put()) != ERROR_SUCCESS) opened.release();
  return opened;
}

std::optional<std::string> text_value(HKEY key, std::string_view name) {
  win::RegistryString value = win::read_registry_string(key, name);
  if (!value.ok() || is_blank(value.text)) return std::nullopt;
  return std::move(value.text);
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::wstring> library_in(std::string_view versioned_folder) {
  std::wstring library = join_path(std::wstring_view(win::to_wide(versioned_folder)), std::wstring_view(kLibrary));
  if (!is_file(library)) return std::nullopt;
  return library;
}

}  // namespace

std::optional<std::string> recorded_runtime_version(const RuntimeKey& key) {
  win::UniqueKey opened = open(key);
  if (!opened) return std::nullopt;
  win::RegistryString pv = win::read_registry_string(opened.get(), "pv");
  if (!pv.ok() || pv.text == "0.0.0.0" || is_blank(pv.text)) return std::nullopt;
  return std::move(pv.text);
}

Result<std::wstring> find_webview2_runtime(const RuntimeSearch& search) {
  for (const RuntimeKey& key : search.state_keys) {
    win::UniqueKey opened = open(key);
    if (!opened) continue;
    if (auto folder = text_value(opened.get(), "EBWebView")) {
      if (auto library = library_in(*folder)) return std::move(*library);
    }
  }
  for (const RuntimeKey& key : search.client_keys) {
    auto version = recorded_runtime_version(key);
    if (!version) continue;
    win::UniqueKey opened = open(key);
    if (!opened) continue;
    if (auto location = text_value(opened.get(), "location")) {
      if (auto library = library_in(join_path(std::string_view(*location), std::string_view(*version)))) {
        return std::move(*library);
      }
    }
  }
  return fail("the WebView2 runtime is not installed: no registered folder holds EmbeddedBrowserWebView.dll");
}

Result<RuntimeEntry> load_webview2_runtime(const std::wstring& library) {
  // By full path, with its own dependencies from its own folder; the process's search path
  // stays the system folder only. Never freed: the runtime may still be called while the
  // process ends.
  HMODULE module =
      ::LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return fail("load " + win::to_utf8(library) + ": " + win::last_error_text());
  auto entry = reinterpret_cast<webview2::CreateEnvironmentFn>(
      reinterpret_cast<void*>(::GetProcAddress(module, webview2::kCreateEnvironmentExport)));
  if (entry == nullptr) {
    return fail(std::string("find ") + webview2::kCreateEnvironmentExport + " in " + win::to_utf8(library) + ": " +
                win::last_error_text());
  }
  return RuntimeEntry{entry};
}

Result<std::wstring> webview2_user_data_folder(std::wstring_view identifier) {
  win::UniqueCoTaskString local;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, local.put());
  if (FAILED(hr)) return fail("find the local application data folder: " + win::os_error_text(static_cast<DWORD>(hr)));
  const std::wstring product = join_path(std::wstring_view(local.get()), identifier);
  return join_path(std::wstring_view(product), std::wstring_view(L"EBWebView"));
}

}  // namespace kestrune
