#pragma once
// Reading environment variables, telling an empty value from an undefined variable.

#include <windows.h>

#include <optional>
#include <string>

namespace kestrune::win {

// The variable's value, or nothing when it is not defined. A variable defined with an empty
// value is defined, and answers the empty text.
inline std::optional<std::wstring> environment_variable(const wchar_t* name) {
  std::wstring value;
  DWORD size = 0;
  for (;;) {
    // An empty value also answers 0, but without touching the last error.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(name, value.empty() ? nullptr : value.data(), size);
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (length < size) {
      value.resize(length);
      return value;
    }
    size = length;  // the space needed, NUL included (the value may also have grown meanwhile)
    value.assign(size, L'\0');
  }
}

}  // namespace kestrune::win
