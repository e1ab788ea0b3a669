#include "install/ownership.hpp"

#include <windows.h>

#include <optional>
#include <string_view>

#include "core/path.hpp"
#include "core/product.hpp"
#include "install/owned_folder_record.hpp"
#include "win/files.hpp"
#include "win/path.hpp"
#include "win/raii.hpp"

namespace kestrune::install {
namespace {

// Whether the folder holds the launcher or the uninstaller as a file: what any run that got
// past the folder step leaves there.
bool holds_product_file(const std::wstring& folder) {
  for (const wchar_t* name : {product::kLauncherExe, product::kUninstallerExe}) {
    const DWORD attributes = ::GetFileAttributesW(win::extended_path(join_path(folder, name)).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  return false;
}

}  // namespace

FolderFound inspect_folder(const std::wstring& folder) {
  if (folder.empty()) return FolderFound::occupied;  // the current folder
  const DWORD attributes = ::GetFileAttributesW(win::extended_path(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderFound::missing
                                                                          : FolderFound::occupied;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || !win::is_real_folder(folder)) return FolderFound::occupied;
  WIN32_FIND_DATAW entry;
  win::UniqueFind find(::FindFirstFileExW(join_path(win::extended_path(folder), L"*").c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0));
  if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND ? FolderFound::empty : FolderFound::occupied;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") return FolderFound::occupied;
  } while (::FindNextFileW(find.get(), &entry));
  return ::GetLastError() == ERROR_NO_MORE_FILES ? FolderFound::empty : FolderFound::occupied;
}

bool record_folder_ownership(const Layout& layout, const std::wstring& folder, bool owned) {
  if (owned && write_owned_folder_record(layout, folder)) return true;
  // Not owned, or the record could not be written: whatever an earlier record says is dealt
  // with as for a folder not owned.
  // The same folder, still holding what a run into it left: the folder made by that run. A
  // folder of that name without them is one the user has made anew since.
  const std::optional<OwnedFolderRecord> earlier = read_owned_folder_record(layout);
  if (earlier && win::name_same_folder(earlier->folder, folder) && holds_product_file(folder)) return true;
  delete_owned_folder_record(layout);
  return false;
}

}  // namespace kestrune::install
