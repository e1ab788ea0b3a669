#pragma once
// Reading registry values as text, and as paths.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "win/raii.hpp"

namespace kestrune::win {

// A registry value as text, or the operating-system error code of the failure.
struct RegistryString {
  std::string text;
  DWORD error = ERROR_SUCCESS;
  bool ok() const noexcept { return error == ERROR_SUCCESS; }
};

// Reads value `name` (UTF-8; empty for the default value) of an open key. REG_SZ,
// REG_EXPAND_SZ (not expanded) and REG_MULTI_SZ are text; any other type gives
// ERROR_BAD_FILE_TYPE. Trailing NULs are dropped, and inside a multi-string the remaining
// NULs become line feeds; unpaired surrogates become U+FFFD.
RegistryString read_registry_string(HKEY key, std::string_view name);

// Reads a REG_SZ value of an open key as a path: the UTF-16 text exactly as stored (never through
// UTF-8, which would turn an unpaired surrogate into U+FFFD and so name another folder), up to
// its first NUL; nothing when the value is missing or of another type. UTF-8 is only for text
// that goes to the page.
std::optional<std::wstring> read_registry_path(HKEY key, const wchar_t* name);

// Opens `root\path` for reading; empty when it cannot be opened.
UniqueKey open_key_for_read(HKEY root, const wchar_t* path);

// The text of a value that must be present and not blank (Unicode white space only): the
// text exactly as stored, untrimmed; nothing when the key or value is missing, not text or
// blank.
std::optional<std::string> read_nonblank_string(HKEY root, const wchar_t* path, std::string_view name);

// The same value as read_nonblank_string, as UTF-16 exactly as stored: for a path.
std::optional<std::wstring> read_nonblank_path(HKEY root, const wchar_t* path, const wchar_t* name);

}  // namespace kestrune::win
