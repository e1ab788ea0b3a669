/*
 * Reads registry values through one growing raw read, then turns the bytes into UTF-16 text or a
 * path, and creates, writes and deletes values. read_raw fills a RawValue whose error field
 * carries the system code, and every text reader goes through units_of, so trailing NULs are
 * dropped the same way everywhere. Keys opened here are UniqueKey owners, closed when they go out
 * of scope; a failed open is released so the owner comes back empty.
 */
#include "win/registry.hpp"

#include <vector>

#include "core/text.hpp"
#include "win/buffer.hpp"
#include "win/text.hpp"

namespace kestrune::win {
namespace {

// The value's data and type; `error` is ERROR_SUCCESS or why it could not be read.
struct RawValue {
  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  DWORD error = ERROR_SUCCESS;
};

RawValue read_raw(HKEY key, const wchar_t* name) {
  RawValue value;
  // 2048 bytes is only the first try; a larger value is read again at the size the system reports.
  value.data.resize(2048);
  // Kept outside the callback so that the code of the last failed query is still there once
  // ask_growing reports failure.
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
  // Units are built byte by byte, low byte first, so the vector needs no wchar_t alignment; an odd
  // last byte is ignored, e.g. 5 bytes give 2 units.
  std::wstring units(data.size() / 2, L'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  while (!units.empty() && units.back() == L'\0') units.pop_back();
  return units;
}

}  // namespace

RegistryText read_registry_text(HKEY key, const wchar_t* name) {
  const RawValue value = read_raw(key, name);
  if (value.error != ERROR_SUCCESS) return {{}, value.error};
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_MULTI_SZ)
    return {{}, ERROR_BAD_FILE_TYPE};
  std::wstring units = units_of(value.data);
  if (value.type == REG_MULTI_SZ) {
    for (wchar_t& c : units) {
      // A stored "a\0b\0\0" loses its trailing NULs in units_of and becomes "a\nb" here.
      if (c == L'\0') c = L'\n';
    }
  }
  return {std::move(units), ERROR_SUCCESS};
}

std::optional<std::wstring> read_registry_path(HKEY key, const wchar_t* name) {
  const RawValue value = read_raw(key, name);
  if (value.error != ERROR_SUCCESS || value.type != REG_SZ) return std::nullopt;
  std::wstring path = units_of(value.data);
  // units_of dropped only trailing NULs; this cuts at the first one left, so "C:\K\0x" gives
  // "C:\K".
  path.resize(::wcsnlen(path.c_str(), path.size()));
  return path;
}

UniqueKey open_key_for_read(HKEY root, const wchar_t* path, REGSAM view) {
  UniqueKey key;
  // release forgets whatever the failed call left in the owner without closing it, so the key
  // returned is empty.
  if (::RegOpenKeyExW(root, path, 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) key.release();
  return key;
}

std::optional<std::wstring> read_nonblank_text(HKEY root, const wchar_t* path, const wchar_t* name, REGSAM view) {
  const UniqueKey key = open_key_for_read(root, path, view);
  if (!key) return std::nullopt;
  RegistryText value = read_registry_text(key.get(), name);
  if (!value.ok() || is_blank(as_u16(value.text))) return std::nullopt;
  return std::move(value.text);
}

CreatedKey create_key(HKEY root, const wchar_t* path) {
  CreatedKey created;
  const LSTATUS status = ::RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                           created.key.put(), nullptr);
  if (status != ERROR_SUCCESS) {
    created.key.release();  // nothing was opened
    created.error = static_cast<DWORD>(status);
  }
  return created;
}

DWORD write_registry_value(HKEY key, const wchar_t* name, const RegistryValue& value) {
  switch (value.type) {
    case REG_SZ:
      // The size counts the terminating NUL: "ab" is 3 units, 6 bytes.
      return static_cast<DWORD>(::RegSetValueExW(key, name, 0, REG_SZ,
                                                 reinterpret_cast<const BYTE*>(value.text.c_str()),
                                                 static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t))));
    case REG_DWORD:
      return static_cast<DWORD>(::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                                 sizeof(value.number)));
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

DWORD write_registry_value(HKEY root, const wchar_t* path, const wchar_t* name, const RegistryValue& value) {
  const CreatedKey created = create_key(root, path);
  if (!created.key) return created.error;
  return write_registry_value(created.key.get(), name, value);
}

DWORD delete_registry_value(HKEY root, const wchar_t* path, const wchar_t* name) {
  UniqueKey key;
  // Only KEY_SET_VALUE is asked for, the right that deleting a value needs.
  const LSTATUS opened = ::RegOpenKeyExW(root, path, 0, KEY_SET_VALUE, key.put());
  if (opened != ERROR_SUCCESS) {
    key.release();
    return static_cast<DWORD>(opened);
  }
  return static_cast<DWORD>(::RegDeleteValueW(key.get(), name));
}

}  // namespace kestrune::win
