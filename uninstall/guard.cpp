#include "uninstall/guard.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <vector>

#include "core/path.hpp"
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
  std::optional<std::wstring> temp =
      win::ask_text([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
  if (temp) folders.push_back(std::move(*temp));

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

bool is_owned_folder(const std::wstring& folder, const std::optional<std::wstring>& record) {
  // A relative folder text names another folder for every current folder: never owned.
  if (!record || !is_absolute_path(folder) || !is_absolute_path(*record)) return false;
  if (!win::name_same_folder(folder, *record)) return false;
  return win::is_real_folder(folder);
}

}  // namespace kestrune::uninstall
