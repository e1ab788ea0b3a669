#pragma once
// Folder and file facts the installation steps need.

#include <windows.h>

#include <string>
#include <string_view>

#include "core/path.hpp"

namespace kestrune::install {

// Creates `path` and every missing parent; an existing folder is fine. Returns
// ERROR_SUCCESS or the error of the failing creation (ERROR_ALREADY_EXISTS when a file is in
// the way). The empty path is the current folder, which exists.
DWORD create_folder_tree(std::wstring_view path);

// True when the file system can describe `path` (following links), whatever it is.
bool has_metadata(const std::wstring& path);

// Whether a walk that adds up a folder's size goes into the entry at `path`, listed with these
// attributes and reparse tag (WIN32_FIND_DATAW's dwReserved0): into a folder, but not through
// a reparse point that stands for another entry (a symbolic link, a junction), which could
// count a folder twice, or forever when it leads back up. Other reparse points (cloud-file
// placeholders, for one) hold their own content and are entered. When the listing gives no
// tag, the entry itself is asked; a reparse point whose kind stays unknown is not entered.
bool walk_enters(const std::wstring& path, DWORD attributes, DWORD listed_tag);

// The folder that contains `path` (core/path.hpp).
using kestrune::parent_folder;

}  // namespace kestrune::install
