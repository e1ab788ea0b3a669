#pragma once
// Reading environment variables, telling an empty value from an undefined variable.

#include <windows.h>

#include <optional>
#include <string>

#include "win/buffer.hpp"

namespace kestrune::win {

// The variable's value, or nothing when it is not defined. A variable defined with an empty
// value is defined, and answers the empty text.
inline std::optional<std::wstring> environment_value(const wchar_t* name) {
  DWORD error = ERROR_SUCCESS;
  std::optional<std::wstring> value = ask_text([name, &error](wchar_t* buffer, DWORD size) {
    // An empty value also answers 0, but without touching the last error.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, size);
    if (length == 0) error = ::GetLastError();
    return length;
  });
  if (!value && error != ERROR_ENVVAR_NOT_FOUND) value.emplace();
  return value;
}

// The variable's value when it is defined and not empty. For a value that a path is built
// on: an empty one would turn the path into one relative to the current folder.
inline std::optional<std::wstring> nonempty_environment_value(const wchar_t* name) {
  std::optional<std::wstring> value = environment_value(name);
  if (value && value->empty()) value.reset();
  return value;
}

}  // namespace kestrune::win
