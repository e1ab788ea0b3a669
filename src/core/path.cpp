/*
 * Works out roots, parents, prefixes and comparisons of Windows paths by scanning characters.
 * root_length underlies parent_folder, which never walks past the root. extended_length_path picks
 * its prefix through is_device_path and is_absolute_path, and without_verbatim_prefix strips such
 * prefixes. same_path walks both paths one component at a time. is_same_or_parent and same_folder
 * compare prefixes with a case-insensitive equality that the caller supplies.
 */
#include "core/path.hpp"

namespace kestrune {
namespace {

// Counts at most two, so "\\x" and "\\\x" both count 2.
std::size_t leading_separators(std::wstring_view path) {
  std::size_t count = 0;
  while (count < 2 && count < path.size() && is_separator(path[count])) ++count;
  return count;
}

// The next component of `path` from `pos` on, skipping separators and "." components; empty
// at the end.
std::wstring_view next_component(std::wstring_view path, std::size_t& pos) {
  // A run of separators that reaches the end yields an empty view, which the caller reads as the
  // end.
  for (;;) {
    while (pos < path.size() && is_separator(path[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < path.size() && !is_separator(path[pos])) ++pos;
    const std::wstring_view component = path.substr(start, pos - start);
    // For "a\.\b" the calls yield "a", then "b", then "".
    if (component != L".") return component;
  }
}

std::size_t end_of_component(std::wstring_view path, std::size_t from) {
  while (from < path.size() && !is_separator(path[from])) ++from;
  return from;
}

bool is_verbatim_network(std::wstring_view path) {
  const auto is = [&path](std::size_t i, wchar_t upper) {
    // Adding 'a' - 'A' gives the lower-case letter, so "UNC" matches in any case.
    return path[i] == upper || path[i] == upper + (L'a' - L'A');
  };
  // Needs at least 8 units so that index 7 exists; "\\?\UNC\srv\sh" matches.
  return path.size() >= 8 && is_separator(path[0]) && is_separator(path[1]) && path[2] == L'?' &&
         is_separator(path[3]) && is(4, L'U') && is(5, L'N') && is(6, L'C') && is_separator(path[7]);
}

}  // namespace

bool is_device_path(std::wstring_view path) noexcept {
  // Only three units are checked, so "//." and "\\?x" count too.
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == L'?' || path[2] == L'.');
}

bool is_absolute_path(std::wstring_view path) noexcept {
  const bool drive = path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2]);
  // Any two leading separators count, device forms included.
  const bool network = path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]);
  return drive || network;
}

std::size_t root_length(std::wstring_view path) noexcept {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // "\\?\C:\" reads as server "?" and share "C:", which is its root all the same; only the
    // verbatim network form has its server further on.
    const std::size_t server = is_verbatim_network(path) ? 8 : 2;
    const std::size_t share = end_of_component(path, server);
    if (share >= path.size()) return path.size();
    const std::size_t end = end_of_component(path, share + 1);
    return end >= path.size() ? path.size() : end + 1;
  }
  std::size_t length = 0;
  // "C:" gives 2, "C:\x" gives 3, "\x" gives 1 and "x" gives 0.
  if (path.size() >= 2 && path[1] == L':') length = 2;
  if (path.size() > length && is_separator(path[length])) ++length;
  return length;
}

std::wstring parent_folder(std::wstring_view path) {
  const std::size_t root = root_length(path);
  // "C:\K\k.exe\" drops its trailing separator, then "k.exe", then the separator before it, and
  // gives "C:\K". "C:\k.exe" stops at the root and gives "C:\".
  std::size_t end = path.size();
  while (end > root && is_separator(path[end - 1])) --end;   // a trailing separator ends no name
  while (end > root && !is_separator(path[end - 1])) --end;  // the last name
  while (end > root && is_separator(path[end - 1])) --end;   // the separators before it
  return std::wstring(path.substr(0, end));
}

std::wstring without_verbatim_prefix(std::wstring_view path) {
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLocal = L"\\\\?\\";
  // The UNC form is tried first, since the local prefix is also a prefix of it: "\\?\UNC\srv\sh"
  // becomes "\\srv\sh".
  if (path.starts_with(kUnc)) return L"\\\\" + std::wstring(path.substr(kUnc.size()));
  if (path.starts_with(kLocal)) return std::wstring(path.substr(kLocal.size()));
  return std::wstring(path);
}

std::wstring extended_length_path(std::wstring_view full_path) {
  if (is_device_path(full_path) || !is_absolute_path(full_path)) return std::wstring(full_path);
  // A full path that begins with two separators is a network path: its server follows them.
  const bool network = is_separator(full_path[0]);
  std::wstring out = network ? L"\\\\?\\UNC\\" : L"\\\\?\\";
  // "C:/K/x" becomes "\\?\C:\K\x", and "//srv/sh" becomes "\\?\UNC\srv\sh".
  for (wchar_t c : full_path.substr(network ? 2 : 0)) out += is_separator(c) ? L'\\' : c;
  return out;
}

bool same_path(std::wstring_view a, std::wstring_view b) {
  // "x", "\x" and "\\x" count 0, 1 and 2 and differ here.
  if (leading_separators(a) != leading_separators(b)) return false;
  std::size_t i = 0, j = 0;
  for (;;) {
    const std::wstring_view x = next_component(a, i);
    const std::wstring_view y = next_component(b, j);
    if (x != y) return false;
    // Both paths ran out together. A path that ends first has already failed above, because its
    // empty view differs from the other's name.
    if (x.empty()) return true;
  }
}

bool is_same_or_parent(std::wstring_view ancestor, std::wstring_view path, EqualIgnoringCase equal) {
  ancestor = without_trailing_separators(ancestor);
  path = without_trailing_separators(path);
  // A root such as "\" strips to empty and is nobody's parent.
  if (ancestor.empty() || path.size() < ancestor.size()) return false;
  if (!equal(ancestor, path.substr(0, ancestor.size()))) return false;
  // "C:\K" is not a parent of "C:\Kx" because the unit after the prefix is not a separator. "C:\"
  // strips to "C:" and does contain "C:\K".
  return path.size() == ancestor.size() || is_separator(path[ancestor.size()]);
}

bool same_folder(std::wstring_view a, std::wstring_view b, EqualIgnoringCase equal) {
  // Each must contain the other, so after trailing separators are stripped the two have the same
  // length and are equal under equal.
  return is_same_or_parent(a, b, equal) && is_same_or_parent(b, a, equal);
}

}  // namespace kestrune
