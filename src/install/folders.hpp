#pragma once
// Folder and file facts the installation steps need.

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrune::install {

// Creates `path` and every missing parent; an existing folder is fine. Returns
// ERROR_SUCCESS or the error of the failing creation (ERROR_ALREADY_EXISTS when a file is in
// the way). The empty path is the current folder, which exists.
DWORD create_folder_tree(std::wstring_view path);

// True when the file system can describe `path` (following links), whatever it is.
bool has_metadata(const std::wstring& path);

// The folder that contains `path`, as a path: "C:\K" for "C:\K\kestrune.exe", "C:\" for
// "C:\kestrune.exe", "C:" for "C:kestrune.exe" and empty for a bare name.
std::wstring parent_folder(std::wstring_view path);

}  // namespace kestrune::install
