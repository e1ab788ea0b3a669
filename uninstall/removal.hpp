#pragma once
// The removal phase: what an installation made goes again, in a fixed order. Every step stands
// alone; a failure leaves that target in place and the next step runs.
//
// Nothing is ever deleted through a link: every entry goes by win::delete_entry (win/files.hpp).

#include <windows.h>

#include <optional>
#include <string>

#include "install/layout.hpp"
#include "uninstall/guard.hpp"

namespace kestrune::uninstall {

// Clears the installation folder as far as `claim` (guard.hpp) allows: with
// FolderClaim::everything every entry goes but the running uninstaller's own file, each by tree
// removal or else as a single entry; with FolderClaim::product_files only `kestrune.exe` and
// `uninstall.exe` go, as regular files, the running uninstaller's file left to the
// self-deletion; with FolderClaim::nothing nothing goes. The folder itself stays.
void clear_installation_folder(const std::wstring& folder, const std::optional<std::wstring>& own_path,
                               FolderClaim claim);

// All the steps: the folder's entries (as above), then what the layout's tables name: the
// links and the product's Start-menu folder when empty, the registry keys and, when
// `remove_data`, the launcher's data folders. A profile folder that the layout does not know,
// or knows only as a relative text, has its steps skipped.
void remove_installation(const install::Layout& layout, const std::wstring& folder,
                         const std::optional<std::wstring>& own_path, FolderClaim claim, bool remove_data);

}  // namespace kestrune::uninstall
