#pragma once
// The guard on clearing the installation folder. The folder comes from a registry value that
// anybody running as the user can change; emptying whatever it names could destroy the user's
// own files. Only a folder that looks like an installation is emptied.

#include <string>

namespace kestrune::uninstall {

// Whether `folder` is a drive root, or the same as or a parent of one of the user's or the
// system's own folders: the user profile, Desktop, Documents, Downloads, AppData and its Local
// and Roaming folders, the temporary folder, the Windows folder and the Program Files folders.
// Both the folder's full path and its final path (links resolved) are checked.
bool is_protected_folder(const std::wstring& folder);

// Whether `folder` holds `kestrune.exe` or `uninstall.exe` as a file.
bool holds_product_file(const std::wstring& folder);

// Whether every entry of `folder` may be removed: it holds a product file and is not protected.
bool may_clear_folder(const std::wstring& folder);

}  // namespace kestrune::uninstall
