#pragma once
// The one formatter for operating-system errors.

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrune::win {

// The system's message for `code` in the user's default language, trailing white space
// removed, then " (os error N)".
std::string os_error_text(DWORD code);

// The system's message alone (trimmed), or empty when the system has none.
std::string system_message(DWORD code);

// Describes a failed COM call: the thread's error information when it has a description (or
// else the system's message for `hr`), trimmed, then the HRESULT as " (0x80070005)"; the
// HRESULT alone when there is no message.
std::string com_error_text(HRESULT hr);

// A failed COM call by name: "{call}: " and com_error_text(hr).
inline std::string hresult_text(std::string_view call, HRESULT hr) {
  return std::string(call) + ": " + com_error_text(hr);
}

inline std::string last_error_text() { return os_error_text(::GetLastError()); }

}  // namespace kestrune::win
