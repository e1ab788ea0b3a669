#pragma once
// The record of the folder that the installation made (or found empty): the OwnedFolder value
// beside the folder's own in the application key. The setup program writes it; both programs
// read it, through this one reader. Header only, so that the uninstaller needs no more of the
// install engine.

#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>

#include "core/product.hpp"
#include "install/layout.hpp"
#include "win/raii.hpp"

namespace kestrune::install {

namespace detail {

// A REG_SZ value read as UTF-16 exactly as stored (a text conversion would turn an unpaired
// surrogate into another folder's name); nothing when missing, of another type, or empty.
inline std::optional<std::wstring> read_path_value(HKEY hive, const std::wstring& key, const wchar_t* name) {
  for (int attempt = 0; attempt < 3; ++attempt) {  // the value may grow between the two calls
    DWORD size = 0;
    if (::RegGetValueW(hive, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS status = ::RegGetValueW(hive, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    value.resize(::wcsnlen(value.c_str(), value.size()));
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace detail

// The recorded folder, exactly as stored; nothing when there is no such REG_SZ value or it is
// empty (an empty text names no folder).
inline std::optional<std::wstring> read_owned_folder_record(const Layout& layout) {
  return detail::read_path_value(layout.hive, layout.key(product::kAppKey), product::kOwnedFolderValue);
}

// Writes the record (creating the application key when needed); false when it cannot.
inline bool write_owned_folder_record(const Layout& layout, const std::wstring& folder) {
  win::UniqueKey key;
  if (::RegCreateKeyExW(layout.hive, layout.key(product::kAppKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
    key.release();  // nothing was opened
    return false;
  }
  return ::RegSetValueExW(key.get(), product::kOwnedFolderValue, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(folder.c_str()),
                          static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Deletes the record; the key itself stays.
inline void delete_owned_folder_record(const Layout& layout) {
  win::UniqueKey key;
  if (::RegOpenKeyExW(layout.hive, layout.key(product::kAppKey).c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) {
    key.release();
    return;
  }
  (void)::RegDeleteValueW(key.get(), product::kOwnedFolderValue);
}

}  // namespace kestrune::install
