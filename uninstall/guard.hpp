#pragma once
// The guard on clearing the installation folder. The folder comes from a registry value that
// anybody running as the user can change, and the user may have installed into a folder that
// already held his own things; emptying whatever the value names could destroy them. Only a
// folder that the installation made itself is emptied, and never one of the system's or the
// user's own folders.

#include <optional>
#include <string>

namespace kestrune::uninstall {

// Whether `folder` must never be emptied or removed: a drive root; a folder inside the Windows
// folder, a Program Files folder or ProgramData; one of the system's known folders (the whole
// list the system has), a folder named by the environment (the profile, AppData, the temporary
// folder, Windows, Program Files, ProgramData, Public), or a parent of any of these. Both the
// folder's full path and its final path (links resolved) are checked, against both forms of
// each protected folder. A folder whose path cannot even be formed counts as protected.
bool is_protected_folder(const std::wstring& folder);

// Whether the installation made `folder`: `record` (the recorded folder; nothing when there
// is no record, as after an older setup program) names the same folder, both being full
// paths compared with letter case ignored and trailing separators not counted, and the folder
// is not a link itself (a link put there later is not what the installation made).
bool is_owned_folder(const std::wstring& folder, const std::optional<std::wstring>& record);

}  // namespace kestrune::uninstall
