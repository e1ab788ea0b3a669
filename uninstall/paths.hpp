#pragma once
// Paths as the uninstaller needs them: its own file, final paths, environment folders.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "win/files.hpp"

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

// Paths compared component by component (runs of separators and "." components do not
// count), letter case significant.
bool same_path(std::wstring_view a, std::wstring_view b);

// Whether `path` is a full path: "C:\..." or "\\server\share\..." (and "\\?\..."), never one
// taken against a current folder or drive.
bool is_absolute_path(std::wstring_view path);

// The same file system path, letter case ignored (as the file system ignores it) and trailing
// separators not counted. Both must be full paths.
bool same_folder(std::wstring_view a, std::wstring_view b);

// Whether `ancestor` is `path` or one of its parents, letter case ignored (as the file system
// ignores it). Both must be full paths.
bool is_same_or_parent(std::wstring_view ancestor, std::wstring_view path);

}  // namespace kestrune::uninstall
