#pragma once
// The removal phase: what an installation made goes again, in a fixed order. Every step stands
// alone; a failure leaves that target in place and the next step runs.
//
// Nothing is ever deleted through a link: every entry goes by win::delete_entry (win/files.hpp).

#include <windows.h>

#include <optional>
#include <string>

#include "install/layout.hpp"

namespace kestrune::uninstall {

// Clears the installation folder. With `sweep` (the installation made the folder and it is
// not protected, see guard.hpp) every entry goes but the running uninstaller's own file, each
// by tree removal or else as a single entry; otherwise only the launcher, `kestrune.exe`,
// goes. The folder itself stays (it still holds the uninstaller).
void clear_installation_folder(const std::wstring& folder, const std::optional<std::wstring>& own_path, bool sweep);

// All the steps: the folder's entries (as above), then what the layout's tables name: the
// links and the product's Start-menu folder when empty, the registry keys and, when
// `remove_data`, the launcher's data folders. A profile folder that the layout does not know,
// or knows only as a relative text, has its steps skipped.
void remove_installation(const install::Layout& layout, const std::wstring& folder,
                         const std::optional<std::wstring>& own_path, bool sweep, bool remove_data);

}  // namespace kestrune::uninstall
