#pragma once
// Files and folders as both programs need them: writing a file whatever attributes the old one
// had, final paths, and deleting an entry through a handle that is that very entry, so that
// nothing is ever deleted through a link.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "win/raii.hpp"

namespace kestrune::win {

// What an entry may be for a deletion to take it.
enum class Accept {
  any,           // a file, a link or an empty folder
  file,          // anything but a folder: a file, or a link to one (a shortcut)
  folder,        // an empty folder, or a link to one
  regular_file,  // a file that is no link
};

// Opens the entry at `path` itself (a link's own entry, not its target; a folder too) with
// `access`, shared with everyone. Wine follows a Unix link whatever the flags: callers that must
// not reach a target check the handle's final path (delete_entry, is_real_folder).
UniqueFile open_entry_itself(const std::wstring& path, DWORD access);

// Deletes the entry at `path` itself, whose final path must be `expected` (its folder's final
// path joined with its name). The entry is opened without following a link; when the handle is
// not that entry after all (Wine follows a Unix link whatever the flags, and shows a link to a
// file as a plain file), nothing is deleted (ERROR_CANT_ACCESS_FILE), and neither is an entry
// that `accept` does not take (ERROR_ACCESS_DENIED). A read-only entry goes too: by the
// deletion that ignores the attribute where the system has it, else by clearing the attribute
// through the same handle, deleting, and putting it back when the deletion still fails.
DWORD delete_entry(const std::wstring& path, const std::wstring& expected, Accept accept = Accept::any);

// The final path that the entry at `path` has when it is no link itself: its folder's final
// path joined with its name. Nothing for a root or a path that cannot be formed.
std::optional<std::wstring> expected_final_path(const std::wstring& path);

// Whether `path` names a real folder reached as itself: neither a link (symbolic link,
// junction) nor a spelling that the system answers for a link's target. A trailing separator
// makes the system describe the target, so it is dropped first (a root keeps its own); the
// entry is then opened without following a link, and its final path must be its folder's final
// path joined with its name, which also catches a system that follows the link anyway (Wine).
// A link further up the path is allowed: the folder is still reached as itself there.
bool is_real_folder(const std::wstring& path);

// Deletes the entry at `path` by its expected final path (delete_entry); ERROR_PATH_NOT_FOUND
// when that cannot be formed.
DWORD delete_named_entry(const std::wstring& path, Accept accept);

// Deletes a file, a read-only one included: when the plain delete is refused with access
// denied, the file goes by delete_named_entry (never a folder, never through a link). Returns
// ERROR_SUCCESS or the error of the plain delete when that does not help either.
DWORD delete_file(const std::wstring& path);

// A folder by the path it is reached by and the final path it has there.
struct FolderPaths {
  std::wstring path;
  std::wstring final;
};

// Removes everything below `root` but the entries `keep` names (asked for the root's own
// entries only), each by delete_entry. Breadth first, without recursion (a deep tree cannot
// exhaust the stack): files and links go as they are met, folders are collected and removed
// afterwards, deepest first. Each entry's expected final path is built from the root's down,
// so an entry that the system would reach through a link anywhere on the way is never
// deleted. Goes on past an entry that cannot be removed and answers the first such error.
DWORD remove_contents(const FolderPaths& root, const std::function<bool(const std::wstring&)>& keep = nullptr);

// Removes the folder at `path` with everything below it (remove_contents, then the folder).
// A link (symbolic link, junction) is removed itself and never followed, also when `path` is
// one; read-only entries go too. A path that does not exist or is not a folder (a file, or a
// link to one) is left alone with an error.
DWORD remove_tree(const std::wstring& path);

// Opens `path` for writing as an empty file with normal attributes, creating it or replacing
// a file of that name. An existing hidden, system or read-only file is replaced too: the
// system refuses to overwrite such a file with plain attributes (access denied), so those
// attributes are cleared first, and put back if the file still cannot be opened. On failure
// the handle is empty and the thread's last error says why.
UniqueFile create_file_for_writing(const std::wstring& path, DWORD share);

// How writing ended: ERROR_SUCCESS, the error of the failing call, or `stalled` when the system
// reported a write of nothing (a full device can answer so) and the rest would never go.
struct Written {
  DWORD error = ERROR_SUCCESS;
  bool stalled = false;
  bool ok() const noexcept { return error == ERROR_SUCCESS && !stalled; }
};

// Writes all of `bytes` to an open file, in pieces the system takes at once.
Written write_all(HANDLE file, std::span<const std::uint8_t> bytes);

// Creates or replaces the file at `path` (create_file_for_writing, with `share`), writes exactly
// `bytes` and closes it, the closing checked too: whatever the system still had to write then
// may fail there.
Written write_file(const std::wstring& path, std::span<const std::uint8_t> bytes, DWORD share);

// The absolute form of a path (GetFullPathNameW, against this process's current folder, with
// "/", "." and ".." settled); nothing when the path is empty or cannot be formed.
std::optional<std::wstring> full_path(const std::wstring& path);

// The user's folder for temporary files (GetTempPathW: TMP, TEMP, the profile's or the Windows
// folder, in that order), with its trailing separator; nothing when the system gives none.
std::optional<std::wstring> temp_folder();

// The form of `path` for the file calls: its full path (full_path, against this process's
// current folder, as the system would take it) in the extended-length form, which the system
// takes past 260 characters; `path` as it is when it has no full path (an empty text). Only for
// the calls: texts shown to the user and values written to the registry keep the path as given.
std::wstring extended_path(const std::wstring& path);

// The path the file system reports for the opened entry, links followed, in the letter case
// stored on disk, without the "\\?\" prefix; nothing when the entry cannot be opened.
std::optional<std::wstring> final_path(const std::wstring& path);

// The same for an entry already open.
std::optional<std::wstring> final_path_of(HANDLE entry);

// Full path of the running executable; nothing when it cannot be obtained.
std::optional<std::wstring> executable_path();

}  // namespace kestrune::win
