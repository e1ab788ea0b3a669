#include "removal.hpp"

#include <vector>

#include "core/path.hpp"
#include "guard.hpp"
#include "paths.hpp"
#include "win/files.hpp"
#include "win/raii.hpp"

namespace kestrune::uninstall {
namespace {

struct Entry {
  std::wstring name;
  DWORD attributes = 0;  // of the entry itself: a link's own, not its target's
};

bool is_folder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The folder's entries but "." and ".."; nothing when the listing cannot be started. A listing
// that fails part-way gives the entries seen so far.
std::optional<std::vector<Entry>> list_folder(const std::wstring& folder) {
  if (folder.empty()) return std::nullopt;  // "*" alone would list the current folder
  WIN32_FIND_DATAW data;
  win::UniqueFind find(::FindFirstFileExW(join_path(folder, L"*").c_str(), FindExInfoBasic, &data,
                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return std::nullopt;
  std::vector<Entry> entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") entries.push_back({std::wstring(name), data.dwFileAttributes});
  } while (::FindNextFileW(find.get(), &data));
  return entries;
}

// Clears the read-only attribute of the entry itself, through a handle that does not follow a
// link.
bool clear_read_only(const std::wstring& path) {
  win::UniqueFile entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILE_BASIC_INFO basic{};
  if (!entry || !::GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof(basic))) return false;
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would mean "unchanged"
  return ::SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof(basic));
}

// An empty folder, or a link to a folder (the link alone goes).
DWORD remove_folder_entry(const std::wstring& path, DWORD attributes) {
  if (::RemoveDirectoryW(path.c_str())) return ERROR_SUCCESS;
  const DWORD error = ::GetLastError();
  if (error != ERROR_ACCESS_DENIED || !(attributes & FILE_ATTRIBUTE_READONLY) || !clear_read_only(path)) return error;
  return ::RemoveDirectoryW(path.c_str()) ? ERROR_SUCCESS : ::GetLastError();
}

void remember(DWORD& first_error, DWORD error) {
  if (first_error == ERROR_SUCCESS) first_error = error;
}

// Whether `entry` is the running uninstaller: final paths when both resolve, else the paths
// as given; component by component, letter case significant.
bool is_own_file(const std::wstring& entry, const std::wstring& own_path, const std::optional<std::wstring>& own_final) {
  if (own_final) {
    if (const std::optional<std::wstring> entry_final = final_path(entry)) return same_path(*entry_final, *own_final);
  }
  return same_path(entry, own_path);
}

void remove_registry_tree(const wchar_t* path) { (void)::RegDeleteTreeW(HKEY_CURRENT_USER, path); }

// `%variable%` joined with `components`; nothing when the variable is not set.
std::optional<std::wstring> under(const wchar_t* variable, std::initializer_list<const wchar_t*> components) {
  std::optional<std::wstring> path = environment_variable(variable);
  if (!path) return std::nullopt;
  for (const wchar_t* component : components) *path += std::wstring(L"\\") + component;
  return path;
}

}  // namespace

DWORD remove_tree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());  // the entry itself, never a link's target
  if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
  if (!is_folder(attributes)) return ERROR_DIRECTORY;
  if (is_link(attributes)) return remove_folder_entry(path, attributes);

  // Breadth first, without recursion (a deep tree cannot exhaust the stack): files and links go
  // as they are met, folders are collected and removed afterwards, deepest first.
  DWORD first_error = ERROR_SUCCESS;
  std::vector<Entry> folders{{path, attributes}};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::optional<std::vector<Entry>> entries = list_folder(folders[i].name);
    if (!entries) {
      remember(first_error, ::GetLastError());
      continue;
    }
    for (const Entry& entry : *entries) {
      std::wstring child = join_path<wchar_t>(folders[i].name, entry.name);
      if (is_folder(entry.attributes) && !is_link(entry.attributes)) {
        folders.push_back({std::move(child), entry.attributes});
      } else if (is_folder(entry.attributes)) {
        remember(first_error, remove_folder_entry(child, entry.attributes));
      } else {
        remember(first_error, win::delete_file(child));
      }
    }
  }
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    remember(first_error, remove_folder_entry(folder->name, folder->attributes));
  }
  return first_error;
}

void clear_installation_folder(const std::wstring& folder, const std::optional<std::wstring>& own_path) {
  if (folder.empty()) return;
  const std::optional<std::wstring> own_final = own_path ? final_path(*own_path) : std::nullopt;
  const auto is_own = [&](const std::wstring& path) { return own_path && is_own_file(path, *own_path, own_final); };

  if (!may_clear_folder(folder)) {
    // Not an installation, or one of the user's own folders: only the launcher goes.
    const std::wstring launcher = join_path(folder, L"kestrune.exe");
    if (!is_own(launcher)) (void)win::delete_file(launcher);
    return;
  }
  const std::optional<std::vector<Entry>> entries = list_folder(folder);
  if (!entries) return;
  for (const Entry& entry : *entries) {
    const std::wstring path = join_path<wchar_t>(folder, entry.name);
    if (is_own(path)) continue;
    // Tree removal refuses files and links to files; those go by file deletion.
    if (remove_tree(path) != ERROR_SUCCESS) (void)win::delete_file(path);
  }
}

void remove_installation(const std::wstring& folder, const std::optional<std::wstring>& own_path, bool remove_data) {
  clear_installation_folder(folder, own_path);

  if (const auto menu = under(L"APPDATA", {L"Microsoft", L"Windows", L"Start Menu", L"Programs", L"Kestrune"})) {
    (void)win::delete_file(*menu + L"\\Kestrune.lnk");
    (void)::RemoveDirectoryW(menu->c_str());  // only when nothing else is left in it
  }
  if (const auto desktop_link = under(L"USERPROFILE", {L"Desktop", L"Kestrune.lnk"})) {
    (void)win::delete_file(*desktop_link);
  }

  remove_registry_tree(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune");
  remove_registry_tree(L"Software\\Kestrune\\Kestrune");
  remove_registry_tree(L"Software\\Kestrune");
  remove_registry_tree(L"Software\\Classes\\kestrune");

  if (!remove_data) return;
  if (const auto roaming = under(L"APPDATA", {L"com.kestrune.app"})) (void)remove_tree(*roaming);
  if (const auto local = under(L"LOCALAPPDATA", {L"com.kestrune.app"})) (void)remove_tree(*local);
}

}  // namespace kestrune::uninstall
