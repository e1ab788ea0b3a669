#pragma once
// Joining a name onto a folder path by the Windows rules.

#include <string>
#include <string_view>

namespace kestrune {

// One backslash goes between folder and name, unless the folder is empty, already ends
// with a backslash or a slash, or is a bare drive such as "C:" (which stays drive-relative).
template <class Ch>
std::basic_string<Ch> join_path(std::basic_string_view<Ch> folder, std::basic_string_view<Ch> name) {
  std::basic_string<Ch> out(folder);
  const bool bare_drive = folder.size() == 2 && folder[1] == Ch(':') &&
                          ((folder[0] >= Ch('A') && folder[0] <= Ch('Z')) ||
                           (folder[0] >= Ch('a') && folder[0] <= Ch('z')));
  if (!folder.empty() && folder.back() != Ch('\\') && folder.back() != Ch('/') && !bare_drive) {
    out += Ch('\\');
  }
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

}  // namespace kestrune
