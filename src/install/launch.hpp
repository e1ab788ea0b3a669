#pragma once
// Starting the installed launcher as a process of its own, through the command interpreter's
// `start`, so that it outlives the setup program.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune::install {

// Runs `cmd.exe /D /V:OFF /C start "" "launcher_exe"` from the system folder without a console
// window, and does not wait. Only a failure to start the interpreter is reported; what `start`
// then does with the path is its own affair. A path that the interpreter would not read as
// that one quoted path is refused before anything starts.
Status launch_launcher(std::string_view launcher_exe);

// The interpreter's command line for `launcher_exe`. The empty title keeps `start` from taking
// the quoted path for a window title.
std::wstring launch_command_line(const std::wstring& interpreter, std::wstring_view launcher_exe);

}  // namespace kestrune::install
