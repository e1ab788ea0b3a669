#pragma once
// The removal phase: what an installation made goes again, in a fixed order. Every step stands
// alone; a failure leaves that target in place and the next step runs.

#include <windows.h>

#include <optional>
#include <string>

namespace kestrune::uninstall {

// Removes the folder at `path` with everything below it. Links (symbolic links, junctions) are
// removed themselves and never followed, also when `path` is one; read-only entries go too.
// Goes on past an entry that cannot be removed and answers the first such error; a path that
// does not exist or is not a folder (a file, or a link to one) is left alone with an error.
DWORD remove_tree(const std::wstring& path);

// Clears the installation folder: every entry except the running uninstaller's own file,
// each by tree removal or else by file deletion. The folder itself stays (it still holds the
// uninstaller). A folder that does not look like an installation (see guard.hpp) loses only
// the launcher, `kestrune.exe`.
void clear_installation_folder(const std::wstring& folder, const std::optional<std::wstring>& own_path);

// All the steps: the folder's entries, the shortcuts and the product's Start-menu folder when
// empty, the registry keys and, when `remove_data`, the launcher's data folders.
void remove_installation(const std::wstring& folder, const std::optional<std::wstring>& own_path, bool remove_data);

}  // namespace kestrune::uninstall
