/*
 * Compares texts and paths with letter case ignored as the file system ignores it.
 */
#include "win/path.hpp"

#include <windows.h>

#include <optional>

#include "win/files.hpp"

namespace kestrune::win {

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
  // Lengths go as int, so both views must fit in an int.
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool name_same_folder(const std::wstring& a, const std::wstring& b) {
  const std::optional<std::wstring> full_a = full_path(a), full_b = full_path(b);
  return full_a && full_b && same_folder(*full_a, *full_b);
}

}  // namespace kestrune::win
