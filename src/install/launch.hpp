#pragma once
// Starting the installed launcher as a process of its own, through the command interpreter's
// `start`, so that it outlives the setup program.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune::install {

// The variable that carries the launcher's path to the interpreter: the path never stands in
// the command line, where the interpreter's percent expansion would reach it.
inline constexpr wchar_t kLaunchTargetVariable[] = L"KESTRUNE_TARGET";

// Runs `cmd.exe /D /V:OFF /C start "" "%KESTRUNE_TARGET%"` from the system folder without a
// console window, the path in that variable of the interpreter's environment, and waits for
// the interpreter (not the launcher) a few seconds at most. A path that is no file, that the
// interpreter could not read as one quoted path, or that `start` reports it could not start
// fails; an interpreter still busy after the wait is taken as having started it.
Status launch_launcher(std::string_view launcher_exe);

// The interpreter's command line. The empty title keeps `start` from taking the quoted path for
// a window title.
std::wstring launch_command_line(const std::wstring& interpreter);

}  // namespace kestrune::install
