#pragma once
// The uninstaller's file can only be deleted once the uninstaller has ended, so a command
// interpreter started on the way out waits a moment, deletes it and removes the then empty
// installation folder.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::uninstall {

// The interpreter's command: a two-second wait, then `del /Q "{own_path}"`, then
// `rmdir "{folder}"`, joined with "&" so each runs whatever the one before achieved.
// The paths are placed inside double quotes, where the interpreter still reads a double quote
// and %NAME%, a control character ends the line and wildcards match other entries; a path
// that holds any of these, or is not a full path, could change what the command does, and
// then there is no command.
std::optional<std::wstring> self_deletion_command(std::wstring_view own_path, std::wstring_view folder);

// The interpreter's whole command line for `command`.
std::wstring interpreter_command_line(const std::wstring& interpreter, std::wstring_view command);

// Starts the command in the system's `cmd`, without a window, and lets it run on: its outcome
// never comes back, and a failure to start it is ignored.
void start_self_deletion(std::wstring_view own_path, std::wstring_view folder);

}  // namespace kestrune::uninstall
