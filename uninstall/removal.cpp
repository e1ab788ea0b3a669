#include "uninstall/removal.hpp"

#include "core/path.hpp"
#include "core/product.hpp"
#include "win/files.hpp"

namespace kestrune::uninstall {
namespace {

// Whether `entry` is the running uninstaller: final paths when both resolve, else the paths
// as given; component by component, letter case significant.
bool is_own_file(const std::wstring& entry, const std::wstring& own_path,
                 const std::optional<std::wstring>& own_final) {
  if (own_final) {
    if (const std::optional<std::wstring> entry_final = win::final_path(entry))
      return same_path(*entry_final, *own_final);
  }
  return same_path(entry, own_path);
}

// A profile folder given as a relative text (an empty variable, say) names a different place
// for every current folder: nothing is removed there.
bool is_known_place(const std::optional<std::wstring>& path) { return path && is_absolute_path(*path); }

}  // namespace

void clear_installation_folder(const std::wstring& folder, const std::optional<std::wstring>& own_path,
                               FolderClaim claim) {
  if (folder.empty() || claim == FolderClaim::nothing) return;
  const std::optional<std::wstring> own_final = own_path ? win::final_path(*own_path) : std::nullopt;
  const auto is_own = [&](const std::wstring& path) { return own_path && is_own_file(path, *own_path, own_final); };

  if (claim == FolderClaim::product_files) {
    // Not the product's folder, or one of the user's or the system's own: only the product's
    // two files go, as regular files (the running uninstaller goes by the self-deletion).
    for (const wchar_t* name : {product::kLauncherExe, product::kUninstallerExe}) {
      const std::wstring path = join_path(folder, name);
      if (!is_own(path)) (void)win::delete_named_entry(path, win::Accept::regular_file);
    }
    return;
  }
  // The folder itself may lie behind a link (a parent that is a junction, say); what counts
  // is that each entry is reached as itself from there.
  const std::optional<std::wstring> final = win::final_path(folder);
  if (!final) return;
  (void)win::remove_contents({folder, *final}, is_own);
}

void remove_installation(const install::Layout& layout, const std::wstring& folder,
                         const std::optional<std::wstring>& own_path, FolderClaim claim, bool remove_data) {
  clear_installation_folder(folder, own_path, claim);

  for (const install::OwnedLink& link : install::kOwnedLinks) {
    const std::optional<std::wstring> path = install::link_path(layout, link);
    if (!is_known_place(path)) continue;
    (void)win::delete_named_entry(*path, win::Accept::file);
    // Only when nothing else is left in it: a folder that is not empty cannot be deleted.
    if (link.folder_is_owned) (void)win::delete_named_entry(*(layout.*link.folder)(), win::Accept::folder);
  }

  for (const wchar_t* key : install::kOwnedKeys) (void)::RegDeleteTreeW(layout.hive, layout.key(key).c_str());

  if (!remove_data) return;
  for (const auto location : install::kDataFolders) {
    const std::optional<std::wstring>& base = layout.*location;
    if (is_known_place(base)) (void)win::remove_tree(join_path(*base, product::kDataFolder));
  }
}

}  // namespace kestrune::uninstall
