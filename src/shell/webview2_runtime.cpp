#include "shell/webview2_runtime.hpp"

#include <shlobj.h>

#include "core/path.hpp"
#include "win/error.hpp"
#include "win/registry.hpp"
#include "win/text.hpp"

namespace kestrune {
namespace {

constexpr wchar_t kLibrary[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// The value of `name` in the key, when present, text and not blank; exactly as stored.
std::optional<std::wstring> text_value(const RuntimeKey& key, const wchar_t* name) {
  return win::read_nonblank_text(key.root, key.path, name, key.view);
}

// The version recorded in a client key: `pv`, unless it is "0.0.0.0", which the updater
// leaves when the runtime is gone.
std::optional<std::wstring> recorded_version(const RuntimeKey& key) {
  std::optional<std::wstring> version = text_value(key, L"pv");
  if (version && *version == L"0.0.0.0") version.reset();
  return version;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::wstring> library_in(std::wstring_view versioned_folder) {
  std::wstring library = join_path(versioned_folder, std::wstring_view(kLibrary));
  if (!is_file(library)) return std::nullopt;
  return library;
}

}  // namespace

std::optional<std::string> recorded_runtime_version(const RuntimeKey& key) {
  const std::optional<std::wstring> version = recorded_version(key);
  if (!version) return std::nullopt;
  return win::to_utf8(*version);
}

Result<std::wstring> find_webview2_runtime(const RuntimeSearch& search) {
  for (const RuntimeKey& key : search.state_keys) {
    if (auto folder = text_value(key, L"EBWebView")) {
      if (auto library = library_in(*folder)) return std::move(*library);
    }
  }
  for (const RuntimeKey& key : search.client_keys) {
    const std::optional<std::wstring> version = recorded_version(key);
    if (!version) continue;
    if (auto location = text_value(key, L"location")) {
      if (auto library = library_in(join_path(std::wstring_view(*location), std::wstring_view(*version)))) {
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
