#pragma once
// Where the launcher goes: the proposed folder, and the one an earlier installation recorded.

#include <optional>
#include <string>

#include "install/layout.hpp"

namespace kestrune {

// %LOCALAPPDATA%\Kestrune, else %USERPROFILE%\AppData\Local\Kestrune, else the relative
// AppData\Local\Kestrune. Only proposed: nothing is created or tested.
std::string default_install_dir();

// The default value of HKCU\Software\Kestrune\Kestrune exactly as stored, or nothing when the
// key or value is missing, not text, or blank. Whether the folder still exists is not asked.
std::optional<std::string> detect_existing_install();
// The same under `layout`'s registry root.
std::optional<std::string> detect_existing_install(const install::Layout& layout);

}  // namespace kestrune
