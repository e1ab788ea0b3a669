#pragma once
// Texts for failed COM calls: "{method}: {system message} (0xXXXXXXXX)".

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "win/error.hpp"

namespace kestrune {

inline std::string hresult_text(std::string_view method, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
  std::string message = win::system_message(static_cast<DWORD>(result));
  if (message.empty()) message = "Unknown error";
  return std::string(method) + ": " + message + " (" + code + ")";
}

}  // namespace kestrune
