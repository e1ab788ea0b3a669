#pragma once
// File operations that both the installer and the uninstaller need.

#include <windows.h>

#include <string>

namespace kestrune::win {

// Deletes a file, a read-only one included: when the plain delete is refused with access
// denied, the file is opened for deletion (without following a link) and deleted with
// POSIX semantics ignoring the read-only attribute. Returns ERROR_SUCCESS or the error of the
// plain delete when the fallback does not help.
DWORD delete_file(const std::wstring& path);

}  // namespace kestrune::win
