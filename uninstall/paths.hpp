#pragma once
// Paths as the uninstaller needs them: its own file, final paths, environment folders, and the
// path rules it compares them by.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/path.hpp"
#include "win/files.hpp"
#include "win/path.hpp"

namespace kestrune::uninstall {

// Full path of the running executable; nothing when it cannot be obtained.
std::optional<std::wstring> executable_path();

// The path the file system reports for the opened entry, links followed, in the letter case
// stored on disk, without the "\\?\" prefix; nothing when the entry cannot be opened.
std::optional<std::wstring> final_path(const std::wstring& path);

// The same for an entry already open.
std::optional<std::wstring> final_path_of(HANDLE entry);

using win::full_path;

// The variable's value; nothing when it is not set or empty. An empty value would turn the
// fixed paths built on it into paths relative to the current folder.
std::optional<std::wstring> environment_variable(const wchar_t* name);

// The path rules (core/path.hpp), letter case ignored as the system ignores it where asked.
using kestrune::is_absolute_path;
using kestrune::same_path;
using win::is_same_or_parent;
using win::same_folder;

}  // namespace kestrune::uninstall
