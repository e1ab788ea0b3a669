#pragma once
// The launcher's shortcuts: "Kestrune.lnk" in the product's own Start-menu folder and on the
// desktop, each carrying the launcher's application user model identifier.

#include <windows.h>

#include <string>

#include "core/result.hpp"
#include "install/layout.hpp"

namespace kestrune::install {

// Writes a shell link at `link` (overwriting one) that starts `target` in its folder, shows
// its first icon, is described "Kestrune" and carries the identifier "com.kestrune.app".
// Initialises COM on the calling thread as a single-threaded apartment when it is not yet
// initialised, and leaves it so.
Status create_shortcut(const std::wstring& target, const std::wstring& link);

// One shortcut step of the installation: `link` (kStartMenuLink, kDesktopLink) to the launcher,
// its folder created first. A folder the layout does not know (no APPDATA, no USERPROFILE)
// skips the shortcut without an error.
Status create_link(const Layout& layout, const OwnedLink& link, const std::wstring& launcher_path);

}  // namespace kestrune::install
