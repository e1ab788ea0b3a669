#pragma once
// Texts for failed COM calls: "{method}: {description} (0xXXXXXXXX)".

#include <windows.h>

#include <string>
#include <string_view>

#include "win/error.hpp"

namespace kestrune {

inline std::string hresult_text(std::string_view method, HRESULT result) {
  return std::string(method) + ": " + win::com_error_text(result);
}

}  // namespace kestrune
