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
// (KESTRUNE_UNINSTALLER, KESTRUNE_FOLDER), never as its text. A path of MAX_PATH - 12 characters
// or more is named a second time in the extended-length form (KESTRUNE_UNINSTALLER_EXTENDED,
// KESTRUNE_FOLDER_EXTENDED), right after the plain one: Windows' interpreter takes only that
// form past its plain limit (Wine's takes neither there). The rmdir is left out when `folder` is
// empty (the folder is to stay) or not usable in the command; there is no command at all only
// when `own_path` is not usable.
std::optional<Command> self_deletion_command(std::wstring_view own_path, std::wstring_view folder);

// Moves the running uninstaller's file to a name of its own in the same folder, which no
// installation writes and no other file has ("uninstall-{process id}.removing", with a number
// added while that is taken). A running program's file can be renamed, though not deleted.
// A path of MAX_PATH - 12 characters or more goes into the temporary folder instead when it
// can ("kestrune-uninstall-{process id}.removing", the same volume only): there the command
// reaches it by a short plain path, and the installation folder is left for
// remove_folder_if_empty. The new path, or nothing when the file cannot be moved.
std::optional<std::wstring> set_aside(const std::wstring& own_path);

// Removes `folder` when it is empty (never what is in it), past the plain limit too, leaving it
// first as this process's current folder. A folder text that is empty or not a full path is
// left alone, as is any failure.
void remove_folder_if_empty(std::wstring_view folder);

// Starts the command in the system's `cmd`, without a window, and lets it run on: its outcome
// never comes back, and a failure to start it is ignored. An empty `folder` keeps the folder.
void start_self_deletion(std::wstring_view own_path, std::wstring_view folder);

}  // namespace kestrune::uninstall
