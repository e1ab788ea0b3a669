#pragma once
// The one formatter for operating-system errors.

#include <windows.h>

#include <string>

namespace kestrune::win {

// The system's message for `code` in the user's default language, trailing white space
// removed, then " (os error N)".
std::string os_error_text(DWORD code);

// The system's message alone (trimmed), or empty when the system has none.
std::string system_message(DWORD code);

inline std::string last_error_text() { return os_error_text(::GetLastError()); }

}  // namespace kestrune::win
