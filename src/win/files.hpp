#pragma once
// File operations that both the installer and the uninstaller need.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "win/raii.hpp"

namespace kestrune::win {

// Deletes a file, a read-only one included: when the plain delete is refused with access
// denied, the file is opened for deletion (without following a link) and deleted with
// POSIX semantics ignoring the read-only attribute. Returns ERROR_SUCCESS or the error of the
// plain delete when the fallback does not help.
DWORD delete_file(const std::wstring& path);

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

}  // namespace kestrune::win
