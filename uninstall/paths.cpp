#include "paths.hpp"

#include <vector>

#include "win/environment.hpp"
#include "win/raii.hpp"

namespace kestrune::uninstall {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The next component of `path` from `pos` on, skipping separators and "." components.
std::wstring_view next_component(std::wstring_view path, std::size_t& pos) {
  for (;;) {
    while (pos < path.size() && is_separator(path[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < path.size() && !is_separator(path[pos])) ++pos;
    const std::wstring_view component = path.substr(start, pos - start);
    if (component != L".") return component;
  }
}

int leading_separators(std::wstring_view path) {
  int count = 0;
  while (count < 2 && static_cast<std::size_t>(count) < path.size() && is_separator(path[static_cast<std::size_t>(count)])) {
    ++count;
  }
  return count;
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Drops the prefix that GetFinalPathNameByHandleW puts before every DOS path.
std::wstring without_verbatim_prefix(std::wstring path) {
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLocal = L"\\\\?\\";
  if (path.starts_with(kUnc)) return L"\\\\" + path.substr(kUnc.size());
  if (path.starts_with(kLocal)) return path.substr(kLocal.size());
  return path;
}

}  // namespace

std::optional<std::wstring> executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (buffer.size() <= 32768) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);  // truncated
  }
  return std::nullopt;
}

std::optional<std::wstring> final_path(const std::wstring& path) {
  win::UniqueFile entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) return std::nullopt;
  return final_path_of(entry.get());
}

std::optional<std::wstring> final_path_of(HANDLE entry) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(entry, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return without_verbatim_prefix(std::wstring(buffer.data(), length));
    buffer.resize(length);  // the size needed, terminating NUL included
  }
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  std::optional<std::wstring> value = win::environment_variable(name);
  if (value && value->empty()) value.reset();
  return value;
}

bool same_path(std::wstring_view a, std::wstring_view b) {
  // Leading separators make a path rooted ("\x") or a network path ("\\server"): "x", "\x" and
  // "\\x" all differ.
  if (leading_separators(a) != leading_separators(b)) return false;
  std::size_t i = 0, j = 0;
  for (;;) {
    const std::wstring_view x = next_component(a, i);
    const std::wstring_view y = next_component(b, j);
    if (x != y) return false;
    if (x.empty()) return true;
  }
}

bool is_absolute_path(std::wstring_view path) {
  const bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                     path[1] == L':' && is_separator(path[2]);
  const bool network = path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]);
  return drive || network;
}

bool same_folder(std::wstring_view a, std::wstring_view b) { return is_same_or_parent(a, b) && is_same_or_parent(b, a); }

bool is_same_or_parent(std::wstring_view ancestor, std::wstring_view path) {
  while (!ancestor.empty() && is_separator(ancestor.back())) ancestor.remove_suffix(1);
  while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
  if (ancestor.empty() || path.size() < ancestor.size()) return false;
  if (!equal_ignoring_case(ancestor, path.substr(0, ancestor.size()))) return false;
  return path.size() == ancestor.size() || is_separator(path[ancestor.size()]);
}

}  // namespace kestrune::uninstall
