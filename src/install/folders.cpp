#include "install/folders.hpp"

#include "win/raii.hpp"

namespace kestrune::install {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The length of the root that a path starts with: "C:\" (3), "C:" (2), "\" (1), or
// "\\server\share\" (to the end of the share); 0 for a relative path.
std::size_t root_length(std::wstring_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t at = path.find_first_of(L"\\/", 2);                     // end of the server
    if (at != std::wstring_view::npos) at = path.find_first_of(L"\\/", at + 1);  // end of the share
    return at == std::wstring_view::npos ? path.size() : at + 1;
  }
  std::size_t length = 0;
  if (path.size() >= 2 && path[1] == L':') length = 2;
  if (path.size() > length && is_separator(path[length])) ++length;
  return length;
}

}  // namespace

DWORD create_folder_tree(std::wstring_view path) {
  if (path.empty()) return ERROR_SUCCESS;
  const std::wstring folder(path);
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  DWORD error = ::GetLastError();
  if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) {
    return is_folder(folder) ? ERROR_SUCCESS : error;
  }
  // A parent is missing: make the parents, then try again.
  const std::wstring parent = parent_folder(path);
  if (parent.empty() || parent.size() >= path.size()) return error;
  if (const DWORD parent_error = create_folder_tree(parent); parent_error != ERROR_SUCCESS) return parent_error;
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  error = ::GetLastError();
  return is_folder(folder) ? ERROR_SUCCESS : error;
}

bool has_metadata(const std::wstring& path) {
  // Attributes only: this succeeds even while another process holds the file without sharing,
  // so that such a file is reported as one that cannot be replaced.
  win::UniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileInformationByHandle(file.get(), &info) != FALSE;
}

bool walk_enters(const std::wstring& path, DWORD attributes, DWORD listed_tag) {
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  DWORD tag = listed_tag;
  if (tag == 0) {
    win::UniqueFile entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (entry && ::GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof(info)) &&
        (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      tag = info.ReparseTag;
    }
  }
  return tag != 0 && !IsReparseTagNameSurrogate(tag);
}

std::wstring parent_folder(std::wstring_view path) {
  const std::size_t root = root_length(path);
  std::size_t end = path.size();
  while (end > root && is_separator(path[end - 1])) --end;  // a trailing separator ends no name
  while (end > root && !is_separator(path[end - 1])) --end;  // the last name
  while (end > root && is_separator(path[end - 1])) --end;   // the separators before it
  return std::wstring(path.substr(0, end));
}

}  // namespace kestrune::install
