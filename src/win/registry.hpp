#pragma once
// The registry: reading values as text and as paths, creating keys and writing values.
//
// Everything here is UTF-16, exactly as the registry holds it. Never through UTF-8: that would
// turn an unpaired surrogate into U+FFFD and so name another folder than the one stored. UTF-8
// is only for text that goes to the page, and the bridge converts it there.

#include <windows.h>

#include <optional>
#include <string>

#include "win/raii.hpp"

namespace kestrune::win {

// A registry value as text, or the operating-system error code of the failure.
struct RegistryText {
  std::wstring text;
  DWORD error = ERROR_SUCCESS;
  bool ok() const noexcept { return error == ERROR_SUCCESS; }
};

// Reads value `name` (empty for the default value) of an open key. REG_SZ, REG_EXPAND_SZ (not
// expanded) and REG_MULTI_SZ are text; any other type gives ERROR_BAD_FILE_TYPE. Trailing NULs
// are dropped, and inside a multi-string the remaining NULs become line feeds.
RegistryText read_registry_text(HKEY key, const wchar_t* name);

// Reads a REG_SZ value of an open key as a path: the text exactly as stored up to its first
// NUL; nothing when the value is missing or of another type.
std::optional<std::wstring> read_registry_path(HKEY key, const wchar_t* name);

// Opens `root\path` for reading, in the registry view `view` (0, KEY_WOW64_32KEY, ...); empty
// when it cannot be opened.
UniqueKey open_key_for_read(HKEY root, const wchar_t* path, REGSAM view = 0);

// The text of a value that must be present and not blank (Unicode white space only), read as
// read_registry_text does: exactly as stored, untrimmed; nothing when the key or value is
// missing, not text or blank.
std::optional<std::wstring> read_nonblank_text(HKEY root, const wchar_t* path, const wchar_t* name, REGSAM view = 0);

// A value to write: REG_SZ `text` (stored with its terminating NUL, so the empty text is 2
// bytes) or REG_DWORD `number`.
struct RegistryValue {
  DWORD type = REG_SZ;
  std::wstring text;
  DWORD number = 0;
};

// Creates `root\path` (or opens it when it exists) for writing, non-volatile; the error code of
// the failure when the key is empty.
struct CreatedKey {
  UniqueKey key;
  DWORD error = ERROR_SUCCESS;
};
CreatedKey create_key(HKEY root, const wchar_t* path);

// Writes one value into an open key; ERROR_SUCCESS or why not. A type other than REG_SZ and
// REG_DWORD is ERROR_INVALID_PARAMETER.
DWORD write_registry_value(HKEY key, const wchar_t* name, const RegistryValue& value);

// Creates `root\path` when needed and writes one value into it.
DWORD write_registry_value(HKEY root, const wchar_t* path, const wchar_t* name, const RegistryValue& value);

// Deletes one value of `root\path`; the key itself stays. ERROR_SUCCESS or why not.
DWORD delete_registry_value(HKEY root, const wchar_t* path, const wchar_t* name);

}  // namespace kestrune::win
