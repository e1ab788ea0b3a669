#pragma once
// The path rules of core/path.hpp with the system's letter-case comparison.

#include <string>
#include <string_view>

#include "core/path.hpp"

namespace kestrune::win {

// Two texts equal with letter case ignored as the file system ignores it: each UTF-16 unit
// against one unit, by the system's own upper-case table (CompareStringOrdinal), so "Ё" and
// "ё" are equal, "ß" and "SS" are not.
bool equal_ignoring_case(std::wstring_view a, std::wstring_view b);

// The same file system path, letter case ignored and trailing separators not counted. Both
// must be full paths (win::full_path, final paths).
inline bool same_folder(std::wstring_view a, std::wstring_view b) {
  return kestrune::same_folder(a, b, equal_ignoring_case);
}

// Whether `ancestor` is `path` or one of its parents, letter case ignored. Both must be full
// paths.
inline bool is_same_or_parent(std::wstring_view ancestor, std::wstring_view path) {
  return kestrune::is_same_or_parent(ancestor, path, equal_ignoring_case);
}

// Whether two folder texts name the same folder: their full paths (taken against this
// process's current folder) compared as same_folder does; false when either has none.
bool name_same_folder(const std::wstring& a, const std::wstring& b);

}  // namespace kestrune::win
