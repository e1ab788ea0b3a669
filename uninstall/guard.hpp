#pragma once
// The guard on clearing the installation folder. The folder comes from a registry value that
// anybody running as the user can change, and the user may have installed into a folder that
// already held his own things; emptying whatever the value names could destroy them. Only the
// product's own folder is emptied, and never one of the system's or the user's own folders.

#include <optional>
#include <string>

#include "install/owned_folder_record.hpp"

namespace kestrune::uninstall {

// Whether `folder` must never be emptied or removed: a drive root; a folder inside the Windows
// folder, a Program Files folder or ProgramData; one of the system's known folders (the whole
// list the system has), a folder named by the environment (the profile, AppData, the temporary
// folder, Windows, Program Files, ProgramData, Public), or a parent of any of these. Both the
// folder's full path and its final path (links resolved) are checked, against both forms of
// each protected folder. A folder whose path cannot even be formed counts as protected.
bool is_protected_folder(const std::wstring& folder);

// What the uninstaller may take out of the installation folder.
enum class FolderClaim {
  nothing,        // the folder leads elsewhere than the installation found it: everything stays
  product_files,  // kestrune.exe and uninstall.exe as regular files; every other entry stays
  everything,     // every entry but the running uninstaller's file
};

// The claim on `folder` (the key's default value), given the ownership record (nothing after an
// older setup program) and whether the folder is protected (is_protected_folder).
//
// The product's files go only where the folder is reached as the installation reached it: its
// final path (links resolved) is the recorded one, or it is no link and has no link above it
// (its final path is its full path with short names made long, letter case ignored). Anywhere
// else a link has appeared since, and the folder now holds somebody else's files: nothing goes.
//
// Everything goes only from a folder that is not protected, is a real folder, bears the
// product's name (its last name is Kestrune, letter case ignored: a folder with a general name
// is one that people fill later) and is the product's by the record or by its place: the record
// names it (both full paths, as win::name_same_folder compares them) and today's final path is
// the recorded one (a record without one needs no link on the way), or it is the proposed
// folder (install::proposed_install_folder) with no link on the way, whoever made it.
FolderClaim claim_on_folder(const std::wstring& folder, const std::optional<install::OwnedFolderRecord>& record,
                            bool protected_folder);

}  // namespace kestrune::uninstall
