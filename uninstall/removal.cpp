#include "uninstall/removal.hpp"

#include <functional>
#include <vector>

#include "core/path.hpp"
#include "core/product.hpp"
#include "uninstall/paths.hpp"
#include "win/raii.hpp"

namespace kestrune::uninstall {
namespace {

// mingw-w64's headers hide these behind a version test that is never true.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadonly = 0x10;

struct Entry {
  std::wstring name;
  DWORD attributes = 0;  // of the entry itself, as the listing shows it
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

// What a single entry may be for it to go.
enum class Accept {
  any,           // a file, a link or an empty folder
  file,          // anything but a folder: a file, or a link to one (a shortcut)
  folder,        // an empty folder, or a link to one
  regular_file,  // a file that is no link: the product's own files
};

bool accepts(Accept accept, DWORD attributes) {
  switch (accept) {
    case Accept::any:
      return true;
    case Accept::file:
      return !is_folder(attributes);
    case Accept::folder:
      return is_folder(attributes);
    case Accept::regular_file:
      return !is_folder(attributes) && !is_link(attributes);
  }
  return false;
}

// Deletes the entry at `path` itself, whose final path is `expected` (its folder's final path
// joined with its name). The entry is opened without following a link; when the handle is not
// that entry after all (Wine follows a Unix link whatever the flags, and shows a link to a
// file as a plain file), nothing is deleted. A read-only entry goes too.
DWORD remove_entry(const std::wstring& path, const std::wstring& expected, Accept accept = Accept::any) {
  win::UniqueFile entry(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) return ::GetLastError();
  const std::optional<std::wstring> actual = final_path_of(entry.get());
  if (!actual || !same_folder(*actual, expected)) return ERROR_CANT_ACCESS_FILE;  // reached through a link

  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof(basic))) return ::GetLastError();
  if (!accepts(accept, basic.FileAttributes)) return ERROR_ACCESS_DENIED;

  DWORD flags = kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadonly;
  if (::SetFileInformationByHandle(entry.get(), kFileDispositionInfoEx, &flags, sizeof(flags))) return ERROR_SUCCESS;
  const DWORD ex_error = ::GetLastError();
  if (ex_error != ERROR_INVALID_PARAMETER && ex_error != ERROR_NOT_SUPPORTED && ex_error != ERROR_INVALID_FUNCTION) {
    return ex_error;
  }
  // Without the extended disposition (older systems, some file systems, Wine): clear the
  // read-only attribute through the same handle, mark for deletion, and put the attribute
  // back when that fails.
  const bool read_only = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) {
    FILE_BASIC_INFO writable = basic;
    writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would mean "unchanged"
    if (!::SetFileInformationByHandle(entry.get(), FileBasicInfo, &writable, sizeof(writable))) return ::GetLastError();
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
    return ERROR_SUCCESS;
  }
  const DWORD error = ::GetLastError();
  if (read_only) ::SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof(basic));
  return error;
}

void remember(DWORD& first_error, DWORD error) {
  if (first_error == ERROR_SUCCESS) first_error = error;
}

// A folder by the path it is reached by and the final path it has there.
struct Folder {
  std::wstring path;
  std::wstring final;
};

// Removes everything below `root` but the entries `keep` names (asked for the root's own
// entries only). Breadth first, without recursion (a deep tree cannot exhaust the stack):
// files and links go as they are met, folders are collected and removed afterwards, deepest
// first. Each entry's expected final path is built from the root's down, so an entry that
// the system would reach through a link anywhere on the way is never deleted.
DWORD remove_contents(const Folder& root, const std::function<bool(const std::wstring&)>& keep = nullptr) {
  DWORD first_error = ERROR_SUCCESS;
  std::vector<Folder> folders{root};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::optional<std::vector<Entry>> entries = list_folder(folders[i].path);
    if (!entries) {
      remember(first_error, ::GetLastError());
      continue;
    }
    for (const Entry& entry : *entries) {
      std::wstring child = join_path<wchar_t>(folders[i].path, entry.name);
      if (i == 0 && keep && keep(child)) continue;
      std::wstring child_final = join_path<wchar_t>(folders[i].final, entry.name);
      if (is_folder(entry.attributes) && !is_link(entry.attributes)) {
        folders.push_back({std::move(child), std::move(child_final)});
      } else {
        remember(first_error, remove_entry(child, child_final));
      }
    }
  }
  for (std::size_t i = folders.size(); i-- > 1;) remember(first_error, remove_entry(folders[i].path, folders[i].final));
  return first_error;
}

// Whether `entry` is the running uninstaller: final paths when both resolve, else the paths
// as given; component by component, letter case significant.
bool is_own_file(const std::wstring& entry, const std::wstring& own_path,
                 const std::optional<std::wstring>& own_final) {
  if (own_final) {
    if (const std::optional<std::wstring> entry_final = final_path(entry)) return same_path(*entry_final, *own_final);
  }
  return same_path(entry, own_path);
}

// The final path that the entry at `path` has when it is no link itself: its folder's final
// path joined with its name. Nothing for a root or a path that cannot be formed.
std::optional<std::wstring> expected_final_path(const std::wstring& path) {
  const std::optional<std::wstring> full = full_path(path);
  if (!full) return std::nullopt;
  const std::wstring_view text = without_trailing_separators(*full);
  const std::size_t separator = text.find_last_of(L"\\/");
  if (separator == std::wstring_view::npos || separator + 1 >= text.size()) return std::nullopt;
  const std::optional<std::wstring> parent = final_path(std::wstring(text.substr(0, separator + 1)));
  if (!parent) return std::nullopt;
  return join_path<wchar_t>(*parent, text.substr(separator + 1));
}

// A single entry that the removal steps name by a fixed path: a shortcut, a product file.
void remove_single(const std::wstring& path, Accept accept) {
  if (const std::optional<std::wstring> expected = expected_final_path(path))
    (void)remove_entry(path, *expected, accept);
}

// A profile folder given as a relative text (an empty variable, say) names a different place
// for every current folder: nothing is removed there.
bool is_known_place(const std::optional<std::wstring>& path) { return path && is_absolute_path(*path); }

}  // namespace

DWORD remove_tree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());  // the entry itself, never a link's target
  if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
  if (!is_folder(attributes)) return ERROR_DIRECTORY;
  const std::optional<std::wstring> expected = expected_final_path(path);
  if (!expected) return ERROR_DIRECTORY;
  if (is_link(attributes)) return remove_entry(path, *expected);  // the link alone

  // The folder must be reached as itself, or its contents would be another folder's.
  const std::optional<std::wstring> final = final_path(path);
  if (!final || !same_folder(*final, *expected)) return ERROR_CANT_ACCESS_FILE;
  DWORD first_error = remove_contents({path, *expected});
  remember(first_error, remove_entry(path, *expected));
  return first_error;
}

void clear_installation_folder(const std::wstring& folder, const std::optional<std::wstring>& own_path, bool sweep) {
  if (folder.empty()) return;
  const std::optional<std::wstring> own_final = own_path ? final_path(*own_path) : std::nullopt;
  const auto is_own = [&](const std::wstring& path) { return own_path && is_own_file(path, *own_path, own_final); };

  if (!sweep) {
    // Not made by the installation, or one of the user's or the system's own folders: only
    // the launcher goes (the uninstaller goes by the self-deletion).
    const std::wstring launcher = join_path(folder, product::kLauncherExe);
    if (!is_own(launcher)) remove_single(launcher, Accept::regular_file);
    return;
  }
  // The folder itself may lie behind a link (a parent that is a junction, say); what counts
  // is that each entry is reached as itself from there.
  const std::optional<std::wstring> final = final_path(folder);
  if (!final) return;
  (void)remove_contents({folder, *final}, is_own);
}

void remove_installation(const install::Layout& layout, const std::wstring& folder,
                         const std::optional<std::wstring>& own_path, bool sweep, bool remove_data) {
  clear_installation_folder(folder, own_path, sweep);

  for (const install::OwnedLink& link : install::kOwnedLinks) {
    const std::optional<std::wstring> path = install::link_path(layout, link);
    if (!is_known_place(path)) continue;
    remove_single(*path, Accept::file);
    // Only when nothing else is left in it: a folder that is not empty cannot be deleted.
    if (link.folder_is_owned) remove_single(*(layout.*link.folder)(), Accept::folder);
  }

  for (const wchar_t* key : install::kOwnedKeys) (void)::RegDeleteTreeW(layout.hive, layout.key(key).c_str());

  if (!remove_data) return;
  for (const auto location : install::kDataFolders) {
    const std::optional<std::wstring>& base = layout.*location;
    if (is_known_place(base)) (void)remove_tree(join_path(*base, product::kDataFolder));
  }
}

}  // namespace kestrune::uninstall
