#include "win/registry.hpp"

#include <vector>

#include "core/text.hpp"
#include "win/buffer.hpp"
#include "win/text.hpp"

namespace kestrune::win {
namespace {

struct WideString {
  std::wstring text;
  DWORD error = ERROR_SUCCESS;
};

// The value's data and type; `error` is ERROR_SUCCESS or why it could not be read.
struct RawValue {
  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  DWORD error = ERROR_SUCCESS;
};

RawValue read_raw(HKEY key, const wchar_t* name) {
  RawValue value;
  value.data.resize(2048);
  LSTATUS status = ERROR_SUCCESS;
  const bool read = ask_growing(value.data, [&](BYTE* data, DWORD capacity) {
    DWORD size = capacity;
    status = ::RegQueryValueExW(key, name, nullptr, &value.type, data, &size);
    if (status == ERROR_MORE_DATA) return Fill::grow(size);
    return status == ERROR_SUCCESS ? Fill::fits(size) : Fill::failed();
  });
  if (!read) value.error = static_cast<DWORD>(status);
  return value;
}

// The data as UTF-16 units, whatever its alignment, with the trailing NULs dropped.
std::wstring units_of(const std::vector<BYTE>& data) {
  std::wstring units(data.size() / 2, L'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  while (!units.empty() && units.back() == L'\0') units.pop_back();
  return units;
}

// The value as text by the rules of read_registry_string, still in UTF-16.
WideString read_text(HKEY key, const wchar_t* name) {
  const RawValue value = read_raw(key, name);
  if (value.error != ERROR_SUCCESS) return {{}, value.error};
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_MULTI_SZ)
    return {{}, ERROR_BAD_FILE_TYPE};
  std::wstring units = units_of(value.data);
  if (value.type == REG_MULTI_SZ) {
    for (wchar_t& c : units) {
      if (c == L'\0') c = L'\n';
    }
  }
  return {std::move(units), ERROR_SUCCESS};
}

}  // namespace

RegistryString read_registry_string(HKEY key, std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  const WideString value = read_text(key, wide_name.c_str());
  if (value.error != ERROR_SUCCESS) return {{}, value.error};
  return {to_utf8(value.text), ERROR_SUCCESS};
}

std::optional<std::wstring> read_registry_path(HKEY key, const wchar_t* name) {
  const RawValue value = read_raw(key, name);
  if (value.error != ERROR_SUCCESS || value.type != REG_SZ) return std::nullopt;
  std::wstring path = units_of(value.data);
  path.resize(::wcsnlen(path.c_str(), path.size()));
  return path;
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

std::optional<std::wstring> read_nonblank_path(HKEY root, const wchar_t* path, const wchar_t* name) {
  UniqueKey key = open_key_for_read(root, path);
  if (!key) return std::nullopt;
  WideString value = read_text(key.get(), name);
  // Blank is a matter of white space, which the UTF-8 form tells as well as any.
  if (value.error != ERROR_SUCCESS || is_blank(to_utf8(value.text))) return std::nullopt;
  return std::move(value.text);
}

}  // namespace kestrune::win
