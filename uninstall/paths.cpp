#include "uninstall/paths.hpp"

#include "win/buffer.hpp"
#include "win/environment.hpp"
#include "win/raii.hpp"

namespace kestrune::uninstall {

std::optional<std::wstring> executable_path() {
  // The name is cut to the buffer rather than the size needed reported; past the longest path
  // the system takes, the answer is no path at all.
  return win::ask_text([](wchar_t* buffer, DWORD size) { return ::GetModuleFileNameW(nullptr, buffer, size); }, 32768);
}

std::optional<std::wstring> final_path(const std::wstring& path) {
  win::UniqueFile entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) return std::nullopt;
  return final_path_of(entry.get());
}

std::optional<std::wstring> final_path_of(HANDLE entry) {
  const std::optional<std::wstring> path = win::ask_text([entry](wchar_t* buffer, DWORD size) {
    return ::GetFinalPathNameByHandleW(entry, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (!path) return std::nullopt;
  return without_verbatim_prefix(*path);
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  std::optional<std::wstring> value = win::environment_variable(name);
  if (value && value->empty()) value.reset();
  return value;
}

}  // namespace kestrune::uninstall
