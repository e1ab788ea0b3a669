#pragma once
// Reading registry values as text.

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

// Opens `root\path` for reading; empty when it cannot be opened.
UniqueKey open_key_for_read(HKEY root, const wchar_t* path);

// The text of a value that must be present and not blank (Unicode white space only): the
// text exactly as stored, untrimmed; nothing when the key or value is missing, not text or
// blank.
std::optional<std::string> read_nonblank_string(HKEY root, const wchar_t* path, std::string_view name);

}  // namespace kestrune::win
