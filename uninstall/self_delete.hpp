#pragma once
// The uninstaller's file can only be deleted once the uninstaller has ended, so a command
// interpreter started on the way out waits a moment, deletes it and removes the then empty
// installation folder.
//
// A new installation may go into the same folder while that command still waits (a wizard that
// was open already, say). So before it goes, the uninstaller moves its own file aside, to a
// name that no installation writes, and the command deletes that name only; the folder goes
// only while it is empty (rmdir without /S), so a new installation's files keep it.

#include <optional>
#include <string>
#include <string_view>

#include "win/process.hpp"

namespace kestrune::uninstall {

// Whether `path` can stand inside double quotes in the interpreter's command and name the
// same entry there: a full path ("C:\..." or "\\server\share\..."; the interpreter runs in
// another current folder, and does not take the "\\?\" form), without wildcards (del would
// match other entries) and read by the interpreter unchanged (core/interpreter.hpp).
bool usable_in_command(std::wstring_view path);

// A command for the interpreter: its text, and the variables that carry the paths it names.
struct Command {
  std::wstring text;
  win::Variables variables;
};

// A two-second wait, then `del /Q` of `own_path`, then `rmdir` of `folder`, joined with "&" so
// each runs whatever the one before achieved. The paths reach the command through variables
// (KESTRUNE_UNINSTALLER, KESTRUNE_FOLDER), never as its text. The rmdir is left out when
// `folder` is empty (the folder is to stay) or not usable in the command; there is no command
// at all only when `own_path` is not usable.
std::optional<Command> self_deletion_command(std::wstring_view own_path, std::wstring_view folder);

// Moves the running uninstaller's file to a name of its own in the same folder, which no
// installation writes and no other file has ("uninstall-{process id}.removing", with a number
// added while that is taken). A running program's file can be renamed, though not deleted.
// The new path, or nothing when the file cannot be moved.
std::optional<std::wstring> set_aside(const std::wstring& own_path);

// Starts the command in the system's `cmd`, without a window, and lets it run on: its outcome
// never comes back, and a failure to start it is ignored. An empty `folder` keeps the folder.
void start_self_deletion(std::wstring_view own_path, std::wstring_view folder);

}  // namespace kestrune::uninstall
