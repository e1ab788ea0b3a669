#pragma once
// The uninstaller's file can only be deleted once the uninstaller has ended, so a command
// interpreter started on the way out waits a moment, deletes it and removes the then empty
// installation folder.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::uninstall {

// Whether `path` can stand inside double quotes in the interpreter's command and name the
// same entry there: a full path ("C:\..." or "\\server\share\..."; the interpreter runs in
// another current folder, and does not take the "\\?\" form), without wildcards (del would
// match other entries) and read by the interpreter unchanged (win::interpreter_quoting_problem).
bool usable_in_command(std::wstring_view path);

// The interpreter's command: a two-second wait, then `del /Q "{own_path}"`, then
// `rmdir "{folder}"`, joined with "&" so each runs whatever the one before achieved. The
// rmdir is left out when `folder` is empty (the folder is to stay) or not usable in the
// command; there is no command at all only when `own_path` is not usable.
std::optional<std::wstring> self_deletion_command(std::wstring_view own_path, std::wstring_view folder);

// Starts the command in the system's `cmd`, without a window, and lets it run on: its outcome
// never comes back, and a failure to start it is ignored. An empty `folder` keeps the folder.
void start_self_deletion(std::wstring_view own_path, std::wstring_view folder);

}  // namespace kestrune::uninstall
