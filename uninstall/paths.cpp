#include "paths.hpp"

#include <vector>

#include "win/environment.hpp"
#include "win/raii.hpp"

namespace kestrune::uninstall {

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
    if (length < buffer.size()) return without_verbatim_prefix(std::wstring_view(buffer.data(), length));
    buffer.resize(length);  // the size needed, terminating NUL included
  }
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  std::optional<std::wstring> value = win::environment_variable(name);
  if (value && value->empty()) value.reset();
  return value;
}

}  // namespace kestrune::uninstall
