#pragma once
// Starting the installed launcher as a process of its own, through the command interpreter's
// `start`, so that it outlives the setup program.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune {

// Runs `cmd.exe /C start "" "launcher_exe"` from the system folder without a console window,
// and does not wait. Only a failure to start the interpreter is reported; what `start` then
// does with the path is its own affair. A path that the interpreter would read as something
// other than one quoted path is refused before anything starts.
Status launch_launcher(std::string_view launcher_exe);

// Why the interpreter cannot be given this path inside double quotes, or nothing when it can:
// a double quote would end the quoting (and let the rest run as commands), a control
// character could end the command line, and a pair of % signs would be replaced by the value
// of an environment variable. Ampersands, parentheses, spaces and any letters are safe there.
std::optional<std::string> unsafe_for_interpreter(std::wstring_view path);

}  // namespace kestrune
