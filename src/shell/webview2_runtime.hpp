#pragma once
// Where the installed WebView2 runtime is recorded, and how its library is found and loaded
// without Microsoft's loader DLL.

#include <windows.h>

#include <array>
#include <optional>
#include <span>
#include <string>

#include "core/result.hpp"
#include "shell/webview2_abi.hpp"

namespace kestrune {

// A registry key that may describe the runtime. `view` is a registry-view flag added to the
// access (0 for none).
struct RuntimeKey {
  HKEY root;
  const wchar_t* path;
  REGSAM view = 0;
};

#define KESTRUNE_WEBVIEW2_CLIENT L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

// The updater's client keys, in the order they are consulted; each may hold `pv` (the
// version) and `location` (the unversioned install folder). The program is 64-bit, so the
// first reaches the 32-bit view through its explicit path.
inline const std::array<RuntimeKey, 3> kRuntimeClientKeys{{
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\" KESTRUNE_WEBVIEW2_CLIENT},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" KESTRUNE_WEBVIEW2_CLIENT},
    {HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" KESTRUNE_WEBVIEW2_CLIENT},
}};

// The updater's client-state keys, machine first: `EBWebView` holds the versioned folder.
inline const std::array<RuntimeKey, 2> kRuntimeStateKeys{{
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" KESTRUNE_WEBVIEW2_CLIENT, KEY_WOW64_32KEY},
    {HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" KESTRUNE_WEBVIEW2_CLIENT, KEY_WOW64_32KEY},
}};

// The version recorded in one client key: `pv` as text, read with KEY_READ. Nothing when the
// key or value is missing, not text, exactly "0.0.0.0" or blank. The text is not trimmed.
std::optional<std::string> recorded_runtime_version(const RuntimeKey& key);

struct RuntimeSearch {
  std::span<const RuntimeKey> state_keys = kRuntimeStateKeys;
  std::span<const RuntimeKey> client_keys = kRuntimeClientKeys;
};

// The full path of the runtime's EmbeddedBrowserWebView.dll: from the first client-state
// key whose folder holds it, else from the first client key whose `location` and `pv` name a
// folder that holds it.
Result<std::wstring> find_webview2_runtime(const RuntimeSearch& search = {});

// The runtime's entry point.
struct RuntimeEntry {
  webview2::CreateEnvironmentFn create_environment;
};

// Loads the runtime's library (for the life of the process) and returns its entry point.
Result<RuntimeEntry> load_webview2_runtime(const std::wstring& library);

// The web view's data folder: %LOCALAPPDATA%\{identifier}\EBWebView.
Result<std::wstring> webview2_user_data_folder(std::wstring_view identifier);

}  // namespace kestrune
