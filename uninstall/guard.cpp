#include "guard.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <vector>

#include "core/path.hpp"
#include "paths.hpp"
#include "win/raii.hpp"

namespace kestrune::uninstall {
namespace {

std::optional<std::wstring> known_folder(REFKNOWNFOLDERID id) {
  win::UniqueCoTaskString path;
  if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, path.put())) || !path) return std::nullopt;
  return std::wstring(path.get());
}

void add_forms(const std::wstring& path, std::vector<std::wstring>& forms) {
  if (std::optional<std::wstring> full = full_path(path)) forms.push_back(std::move(*full));
  if (std::optional<std::wstring> final = final_path(path)) forms.push_back(std::move(*final));
}

std::optional<std::wstring> parent_of(const std::optional<std::wstring>& path) {
  return path ? full_path(*path + L"\\..") : std::nullopt;
}

// The folders are asked both from the shell (which follows redirection) and from the
// environment (which the removal steps use), so that neither source alone decides.
std::vector<std::wstring> protected_folders() {
  std::vector<std::wstring> folders;
  const auto add = [&folders](std::optional<std::wstring> folder) {
    if (folder) folders.push_back(std::move(*folder));
  };
  for (REFKNOWNFOLDERID id : {FOLDERID_Profile, FOLDERID_Desktop, FOLDERID_Documents, FOLDERID_Downloads,
                              FOLDERID_RoamingAppData, FOLDERID_LocalAppData, FOLDERID_Windows, FOLDERID_ProgramFiles,
                              FOLDERID_ProgramFilesX86, FOLDERID_ProgramFilesX64}) {
    add(known_folder(id));
  }
  for (const wchar_t* name : {L"USERPROFILE", L"APPDATA", L"LOCALAPPDATA", L"TEMP", L"TMP", L"SystemRoot", L"windir",
                              L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
    add(environment_variable(name));
  }
  // AppData itself, above its Roaming and Local folders.
  for (std::optional<std::wstring> app_data : {known_folder(FOLDERID_RoamingAppData), known_folder(FOLDERID_LocalAppData),
                                               environment_variable(L"APPDATA"), environment_variable(L"LOCALAPPDATA")}) {
    add(parent_of(app_data));
  }
  wchar_t buffer[MAX_PATH + 1];
  if (const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer); n > 0 && n <= MAX_PATH) add(std::wstring(buffer, n));
  if (const UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1); n > 0 && n <= MAX_PATH) add(std::wstring(buffer, n));

  // Each by its full path and by its final path, so that a link to one of them is caught too.
  std::vector<std::wstring> forms;
  for (const std::wstring& folder : folders) {
    add_forms(folder, forms);
  }
  return forms;
}

bool is_root(const std::wstring& path) {
  wchar_t volume[MAX_PATH + 1];
  if (::GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1) && is_same_or_parent(path, volume)) return true;
  // "C:" or "C:\" when the volume cannot be asked.
  std::wstring_view text = path;
  while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.remove_suffix(1);
  return text.size() <= 2;
}

}  // namespace

bool is_protected_folder(const std::wstring& folder) {
  std::vector<std::wstring> forms;
  add_forms(folder, forms);
  if (forms.empty()) return true;  // a path that cannot even be formed is nothing to empty

  const std::vector<std::wstring> protected_ = protected_folders();
  for (const std::wstring& form : forms) {
    if (is_root(form)) return true;
    for (const std::wstring& other : protected_) {
      if (is_same_or_parent(form, other)) return true;
    }
  }
  return false;
}

bool holds_product_file(const std::wstring& folder) {
  for (const wchar_t* name : {L"kestrune.exe", L"uninstall.exe"}) {
    const DWORD attributes = ::GetFileAttributesW(join_path(folder, name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  return false;
}

bool may_clear_folder(const std::wstring& folder) {
  return !folder.empty() && holds_product_file(folder) && !is_protected_folder(folder);
}

}  // namespace kestrune::uninstall
