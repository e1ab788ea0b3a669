#include "install/ownership.hpp"

#include <windows.h>

#include <optional>
#include <string_view>

#include "core/path.hpp"
#include "win/files.hpp"
#include "win/path.hpp"
#include "win/raii.hpp"

namespace kestrune::install {
namespace {

constexpr wchar_t kAppKey[] = L"Software\\Kestrune\\Kestrune";

// The recorded folder, exactly as stored; nothing when there is no REG_SZ record.
std::optional<std::wstring> recorded_folder(HKEY key) {
  DWORD type = 0, size = 0;
  if (::RegQueryValueExW(key, kOwnedFolderValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, kOwnedFolderValue, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  value.resize(::wcsnlen(value.c_str(), value.size()));
  return value;
}

// Whether the folder holds the launcher or the uninstaller as a file: what any run that got
// past the folder step leaves there.
bool holds_product_file(const std::wstring& folder) {
  for (const wchar_t* name : {L"kestrune.exe", L"uninstall.exe"}) {
    const DWORD attributes = ::GetFileAttributesW(join_path(folder, name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  return false;
}

bool write_record(const std::wstring& folder) {
  win::UniqueKey key;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kAppKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS) {
    key.release();  // nothing was opened
    return false;
  }
  return ::RegSetValueExW(key.get(), kOwnedFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                          static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

FolderFound inspect_folder(const std::wstring& folder) {
  if (folder.empty()) return FolderFound::occupied;  // the current folder
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderFound::missing
                                                                           : FolderFound::occupied;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return FolderFound::occupied;
  }
  WIN32_FIND_DATAW entry;
  win::UniqueFind find(::FindFirstFileExW(join_path(folder, L"*").c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0));
  if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND ? FolderFound::empty : FolderFound::occupied;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") return FolderFound::occupied;
  } while (::FindNextFileW(find.get(), &entry));
  return ::GetLastError() == ERROR_NO_MORE_FILES ? FolderFound::empty : FolderFound::occupied;
}

bool same_folder(const std::wstring& a, const std::wstring& b) {
  const std::optional<std::wstring> full_a = win::full_path(a), full_b = win::full_path(b);
  return full_a && full_b && win::same_folder(*full_a, *full_b);
}

bool record_folder_ownership(const std::wstring& folder, bool owned) {
  if (owned) {
    if (write_record(folder)) return true;
    owned = false;  // whatever an earlier record says is dealt with as for a folder not owned
  }
  win::UniqueKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kAppKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) {
    key.release();
    return false;  // no key, no record
  }
  // The same folder, still holding what a run into it left: the folder made by that run. A
  // folder of that name without them is one the user has made anew since.
  const std::optional<std::wstring> earlier = recorded_folder(key.get());
  if (earlier && same_folder(*earlier, folder) && holds_product_file(folder)) return true;
  (void)::RegDeleteValueW(key.get(), kOwnedFolderValue);
  return false;
}

}  // namespace kestrune::install
