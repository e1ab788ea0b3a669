#include "registry.hpp"

#include <vector>

#include "core/text.hpp"
#include "win/text.hpp"

namespace kestrune::win {

RegistryString read_registry_string(HKEY key, std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  std::vector<BYTE> data(2048);
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status;
  for (;;) {
    size = static_cast<DWORD>(data.size());
    status = ::RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, data.data(), &size);
    if (status != ERROR_MORE_DATA) break;
    // The value may grow between calls; always ask again with what the system reported.
    data.resize(size > data.size() ? size : data.size() * 2);
  }
  if (status != ERROR_SUCCESS) return {{}, static_cast<DWORD>(status)};
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return {{}, ERROR_BAD_FILE_TYPE};

  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  if (type == REG_MULTI_SZ) {
    for (char16_t& c : units) {
      if (c == u'\0') c = u'\n';
    }
  }
  return {utf16_to_utf8(units), ERROR_SUCCESS};
}

UniqueKey open_key_for_read(HKEY root, const wchar_t* path) {
  UniqueKey key;
  if (::RegOpenKeyExW(root, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) key.release();
  return key;
}

std::optional<std::string> read_nonblank_string(HKEY root, const wchar_t* path, std::string_view name) {
  UniqueKey key = open_key_for_read(root, path);
  if (!key) return std::nullopt;
  RegistryString value = read_registry_string(key.get(), name);
  if (!value.ok() || is_blank(value.text)) return std::nullopt;
  return std::move(value.text);
}

}  // namespace kestrune::win
