#pragma once
// The launcher's shortcuts: "Kestrune.lnk" in the product's own Start-menu folder and on the
// desktop, each carrying the launcher's application user model identifier.

#include <windows.h>

#include <optional>
#include <string>

#include "core/result.hpp"

namespace kestrune::install {

// %APPDATA%\Microsoft\Windows\Start Menu\Programs\Kestrune; nothing when APPDATA is not set.
// Taken from the environment alone: a relocated known folder is not followed.
std::optional<std::wstring> start_menu_dir();

// Writes a shell link at `link` (overwriting one) that starts `target` in its folder, shows
// its first icon, is described "Kestrune" and carries the identifier "com.kestrune.app".
// Initialises COM on the calling thread as a single-threaded apartment when it is not yet
// initialised, and leaves it so.
Status create_shortcut(const std::wstring& target, const std::wstring& link);

// The two shortcut steps of the installation. A missing APPDATA or USERPROFILE skips its
// shortcut without an error.
Status create_start_menu_shortcut(const std::wstring& E);
Status create_desktop_shortcut(const std::wstring& E);

}  // namespace kestrune::install
