/*
 * Creates folder trees, checks whether a path can be opened for its attributes, and decides
 * whether a size walk enters an entry. Folder creation tries the folder itself first and recurses
 * to the parent only when the system reports that the path is missing.
 */
#include "install/folders.hpp"

#include "win/files.hpp"
#include "win/raii.hpp"

namespace kestrune::install {
namespace {

bool is_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(win::extended_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

DWORD create_folder_tree(std::wstring_view path) {
  if (path.empty()) return ERROR_SUCCESS;
  const std::wstring folder(path);
  const std::wstring call_path = win::extended_path(folder);
  if (::CreateDirectoryW(call_path.c_str(), nullptr)) return ERROR_SUCCESS;
  DWORD error = ::GetLastError();
  // Any other error counts as success only if a folder now exists there, such as one that already
  // existed.
  if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) {
    return is_folder(folder) ? ERROR_SUCCESS : error;
  }
  // A parent is missing: make the parents, then try again.
  const std::wstring parent = parent_folder(path);
  // Recursion stops when parent_folder gives nothing or no shorter path, and the original error is
  // returned.
  if (parent.empty() || parent.size() >= path.size()) return error;
  if (const DWORD parent_error = create_folder_tree(parent); parent_error != ERROR_SUCCESS) return parent_error;
  if (::CreateDirectoryW(call_path.c_str(), nullptr)) return ERROR_SUCCESS;
  error = ::GetLastError();
  return is_folder(folder) ? ERROR_SUCCESS : error;
}

bool has_metadata(const std::wstring& path) {
  // Attributes only: this succeeds even while another process holds the file without sharing,
  // so that such a file is reported as one that cannot be replaced.
  win::UniqueFile file(::CreateFileW(win::extended_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // False when the open or the query fails, for example on a missing path.
  return ::GetFileInformationByHandle(file.get(), &info) != FALSE;
}

bool walk_enters(const std::wstring& path, DWORD attributes, DWORD listed_tag) {
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  DWORD tag = listed_tag;
  // Zero from the listing means the tag is unknown, so the entry itself is asked, and its tag is
  // kept only if it still reports a reparse point.
  if (tag == 0) {
    const win::UniqueFile entry = win::open_entry_itself(path, FILE_READ_ATTRIBUTES);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (entry && ::GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof(info)) &&
        (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      tag = info.ReparseTag;
    }
  }
  // A tag that is still zero is not entered, and neither is a name surrogate such as a symbolic
  // link or a junction.
  return tag != 0 && !IsReparseTagNameSurrogate(tag);
}

}  // namespace kestrune::install
