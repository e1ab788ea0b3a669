#pragma once
// Windows path rules on text alone: separators, joins, roots, full paths, same path and
// parent tests. Nothing here asks the file system or the current folder, so the rules are
// tested natively as well as under Windows.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// Both "\" and "/" separate components.
template <class Ch>
constexpr bool is_separator(Ch c) noexcept {
  return c == Ch('\\') || c == Ch('/');
}

template <class Ch>
constexpr bool is_drive_letter(Ch c) noexcept {
  return (c >= Ch('A') && c <= Ch('Z')) || (c >= Ch('a') && c <= Ch('z'));
}

// The path without the separators at its end: "C:\K" for "C:\K\\", "" for "\".
constexpr std::wstring_view without_trailing_separators(std::wstring_view path) noexcept {
  while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

// One backslash goes between folder and name, unless the folder is empty, already ends
// with a backslash or a slash, or is a bare drive such as "C:" (which stays drive-relative).
template <class Ch>
std::basic_string<Ch> join_path(std::basic_string_view<Ch> folder, std::basic_string_view<Ch> name) {
  std::basic_string<Ch> out(folder);
  const bool bare_drive = folder.size() == 2 && folder[1] == Ch(':') && is_drive_letter(folder[0]);
  if (!folder.empty() && !is_separator(folder.back()) && !bare_drive) out += Ch('\\');
  out += name;
  return out;
}

template <class Ch>
std::basic_string<Ch> join_path(const std::basic_string<Ch>& folder, const Ch* name) {
  return join_path(std::basic_string_view<Ch>(folder), std::basic_string_view<Ch>(name));
}
template <class Ch>
std::basic_string<Ch> join_path(const Ch* folder, const Ch* name) {
  return join_path(std::basic_string_view<Ch>(folder), std::basic_string_view<Ch>(name));
}

// Whether `path` begins with the device forms "\\?\" or "\\.\" (and, to be safe, anything
// that begins with two separators and "?" or "."): paths the system takes past its usual
// parsing, which not every program (the command interpreter, for one) accepts.
bool is_device_path(std::wstring_view path) noexcept;

// Whether `path` is a full path: "C:\..." or "\\server\share\..." (and "\\?\...", "\\.\..."),
// never one taken against a current folder or drive ("K", "\K", "C:K").
bool is_absolute_path(std::wstring_view path) noexcept;

// The length of the root that `path` starts with, its separator included where it has one:
// "C:\" (3), "C:" (2), "\" (1), "\\server\share\" and "\\?\UNC\server\share\" (to the end of
// the share), "\\?\C:\" and "\\.\C:\" (to the end of the drive or device name); 0 for a
// relative path. A network root that stops short (no share) is the whole path.
std::size_t root_length(std::wstring_view path) noexcept;

// The folder that contains `path`, as a path: "C:\K" for "C:\K\kestrune.exe", "C:\" for
// "C:\kestrune.exe", "C:" for "C:kestrune.exe", empty for a bare name; a root is its own parent.
std::wstring parent_folder(std::wstring_view path);

// The path without the prefix that the system's final paths carry: "\\?\C:\K" is "C:\K" and
// "\\?\UNC\server\share" is "\\server\share". Other texts stay as they are.
std::wstring without_verbatim_prefix(std::wstring_view path);

// The extended-length form of a full path, which the system's file calls take past the
// 260-character limit: "C:\K" becomes "\\?\C:\K" and "\\server\share\K" becomes
// "\\?\UNC\server\share\K", with every "/" turned into "\" (the form is taken literally,
// so the system no longer settles separators for it). A path already in a device form stays as
// it is. Anything else (a relative or drive-relative text) is returned unchanged: it must be
// made full first, against the current folder, as the system would (win::full_path).
std::wstring extended_length_path(std::wstring_view full_path);

// Paths compared component by component (runs of separators and "." components do not count),
// letter case significant. Leading separators make a path rooted ("\x") or a network path
// ("\\server"): "x", "\x" and "\\x" all differ. ".." is a name like any other here.
bool same_path(std::wstring_view a, std::wstring_view b);

// Whether two texts of the same length are equal with letter case ignored as the file system
// ignores it (one unit against one unit: case folding that changes a length is not the file
// system's). The system's own comparison lives in win/path.hpp.
using EqualIgnoringCase = bool (*)(std::wstring_view, std::wstring_view);

// Whether `ancestor` is `path` or one of its parents, trailing separators not counted, the
// text compared by `equal`. Both must be full paths spelled the same way ("\" against "/" is a
// difference here), as the system's full paths are. An empty path is nobody's.
bool is_same_or_parent(std::wstring_view ancestor, std::wstring_view path, EqualIgnoringCase equal);

// The same folder: each the same as or a parent of the other.
bool same_folder(std::wstring_view a, std::wstring_view b, EqualIgnoringCase equal);

}  // namespace kestrune
