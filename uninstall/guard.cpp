#include "uninstall/guard.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <vector>

#include "core/path.hpp"
#include "core/product.hpp"
#include "install/install_location.hpp"
#include "win/buffer.hpp"
#include "win/environment.hpp"
#include "win/files.hpp"
#include "win/path.hpp"
#include "win/raii.hpp"

namespace kestrune::uninstall {
namespace {

void add_forms(const std::wstring& path, std::vector<std::wstring>& forms) {
  if (std::optional<std::wstring> full = win::full_path(path)) forms.push_back(std::move(*full));
  if (std::optional<std::wstring> final = win::final_path(path)) forms.push_back(std::move(*final));
}

// Every known folder that has a path, as the system lists them: the user's shell folders
// (Pictures, Music, Saved Games, Favorites, ...), the Start menu, Public and its folders, the
// system's folders, and whatever else is registered there. Asked without verifying or
// creating anything, so that the few dozen answers come from the registry alone.
std::vector<std::wstring> known_folders() {
  std::vector<std::wstring> paths;
  const win::ComApartment com;
  win::ComPtr<IKnownFolderManager> manager;
  if (FAILED(::CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER, IID_IKnownFolderManager,
                                manager.put_void()))) {
    return paths;
  }
  win::UniqueCoTaskMemory<KNOWNFOLDERID> ids;
  UINT count = 0;
  if (FAILED(manager->GetFolderIds(ids.put(), &count)) || !ids) return paths;
  for (UINT i = 0; i < count; ++i) {
    win::ComPtr<IKnownFolder> folder;
    if (FAILED(manager->GetFolder(ids.get()[i], folder.put()))) continue;
    win::UniqueCoTaskString path;
    // Virtual folders (the Control Panel, say) have no path and fail here.
    if (SUCCEEDED(folder->GetPath(KF_FLAG_DONT_VERIFY, path.put())) && path && path.get()[0] != L'\0') {
      paths.emplace_back(path.get());
    }
  }
  return paths;
}

// The folders whose whole inside belongs to the system, each by its full and its final path.
std::vector<std::wstring> system_trees() {
  std::vector<std::wstring> folders;
  const auto add = [&folders](const std::optional<std::wstring>& folder) {
    if (folder) folders.push_back(*folder);
  };
  for (REFKNOWNFOLDERID id : {FOLDERID_Windows, FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86,
                              FOLDERID_ProgramFilesX64, FOLDERID_ProgramData}) {
    win::UniqueCoTaskString path;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, path.put())) && path) {
      folders.emplace_back(path.get());
    }
  }
  for (const wchar_t* name : {L"windir", L"SystemRoot", L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432",
                              L"ProgramData", L"ALLUSERSPROFILE"}) {
    add(win::nonempty_environment_value(name));
  }
  add(win::ask_text([](wchar_t* buffer, DWORD size) { return ::GetWindowsDirectoryW(buffer, size); }));
  add(win::ask_text([](wchar_t* buffer, DWORD size) { return ::GetSystemWindowsDirectoryW(buffer, size); }));
  std::vector<std::wstring> forms;
  for (const std::wstring& folder : folders) add_forms(folder, forms);
  return forms;
}

// The folders that are protected together with every folder above them, each by its full and
// its final path. The environment is asked besides the system, since the removal steps build
// their paths on it and a variable may point elsewhere than the shell's folder.
std::vector<std::wstring> protected_points() {
  std::vector<std::wstring> folders = known_folders();
  for (const wchar_t* name : {L"USERPROFILE", L"APPDATA", L"LOCALAPPDATA", L"TEMP", L"TMP", L"PUBLIC"}) {
    if (std::optional<std::wstring> folder = win::nonempty_environment_value(name))
      folders.push_back(std::move(*folder));
  }
  if (std::optional<std::wstring> temp = win::temp_folder()) folders.push_back(std::move(*temp));

  std::vector<std::wstring> forms;
  for (const std::wstring& folder : folders) add_forms(folder, forms);
  return forms;
}

bool is_root(const std::wstring& path) {
  // The volume's path is a part of the path asked (with a separator added), so this is room
  // enough, past MAX_PATH too.
  const std::wstring asked = win::extended_path(path);
  std::wstring volume(asked.size() + MAX_PATH, L'\0');
  if (::GetVolumePathNameW(asked.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    volume.resize(std::wcslen(volume.c_str()));
    // Answered in the form asked, and compared with the path as given.
    if (win::is_same_or_parent(path, without_verbatim_prefix(volume))) return true;
  }
  // "C:" or "C:\" when the volume cannot be asked.
  return without_trailing_separators(path).size() <= 2;
}

// Whether the folder at `full` (a full path) is no link and has no link above it: its final path
// is that path itself. Short (8.3) names count as no link: the final path has the long ones.
bool is_reached_as_itself(const std::wstring& full, const std::wstring& final) {
  const std::optional<std::wstring> long_form =
      win::ask_text([&full](wchar_t* buffer, DWORD size) { return ::GetLongPathNameW(full.c_str(), buffer, size); });
  return win::same_folder(long_form.value_or(full), final);
}

// Whether the last name of `full` (a full path) is the product's folder name.
bool bears_product_name(const std::wstring& full) {
  const std::wstring_view path = without_trailing_separators(full);
  const std::size_t separator = path.find_last_of(L"\\/");
  const std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
  return win::equal_ignoring_case(name, product::kInstallFolder);
}

}  // namespace

bool is_protected_folder(const std::wstring& folder) {
  std::vector<std::wstring> forms;
  add_forms(folder, forms);
  if (forms.empty()) return true;  // a path that cannot even be formed is nothing to empty

  for (const std::wstring& form : forms) {
    if (is_root(form)) return true;
  }
  for (const std::wstring& tree : system_trees()) {
    for (const std::wstring& form : forms) {
      if (win::is_same_or_parent(tree, form)) return true;
    }
  }
  for (const std::wstring& point : protected_points()) {
    for (const std::wstring& form : forms) {
      if (win::is_same_or_parent(form, point)) return true;
    }
  }
  return false;
}

FolderClaim claim_on_folder(const std::wstring& folder, const std::optional<install::OwnedFolderRecord>& record,
                            bool protected_folder) {
  const std::optional<std::wstring> full = win::full_path(folder);
  const std::optional<std::wstring> today = win::final_path(folder);
  if (!full || !today) return FolderClaim::nothing;  // nothing there that could be checked

  const bool as_itself = is_reached_as_itself(*full, *today);
  // A relative folder text names another folder for every current folder: never the record's.
  const bool recorded = record && is_absolute_path(folder) && is_absolute_path(record->folder) &&
                        win::name_same_folder(folder, record->folder);
  const bool as_recorded = recorded && record->final && win::same_folder(*today, *record->final);
  if (!as_recorded && !as_itself) return FolderClaim::nothing;
  if (protected_folder) return FolderClaim::product_files;

  const std::wstring proposed = install::proposed_install_folder();
  const bool by_record = recorded && (record->final ? as_recorded : as_itself);
  const bool by_place =
      as_itself && is_absolute_path(folder) && is_absolute_path(proposed) && win::name_same_folder(folder, proposed);
  if (bears_product_name(*full) && (by_record || by_place) && win::is_real_folder(folder)) {
    return FolderClaim::everything;
  }
  return FolderClaim::product_files;
}

}  // namespace kestrune::uninstall
