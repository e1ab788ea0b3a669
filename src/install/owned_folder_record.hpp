#pragma once
// The record of the folder that the installation made (or found empty): the OwnedFolder value
// beside the folder's own in the application key. The setup program writes it; both programs
// read it, through this one reader. Header only, so that the uninstaller needs no more of the
// install engine.

#include <windows.h>

#include <optional>
#include <string>

#include "core/product.hpp"
#include "install/layout.hpp"
#include "win/raii.hpp"
#include "win/registry.hpp"

namespace kestrune::install {

// The recorded folder, exactly as stored; nothing when there is no such REG_SZ value or it is
// empty (an empty text names no folder).
inline std::optional<std::wstring> read_owned_folder_record(const Layout& layout) {
  const win::UniqueKey key = win::open_key_for_read(layout.hive, layout.key(product::kAppKey).c_str());
  if (!key) return std::nullopt;
  std::optional<std::wstring> folder = win::read_registry_path(key.get(), product::kOwnedFolderValue);
  if (!folder || folder->empty()) return std::nullopt;
  return folder;
}

// Writes the record (creating the application key when needed); false when it cannot.
inline bool write_owned_folder_record(const Layout& layout, const std::wstring& folder) {
  return win::write_registry_value(layout.hive, layout.key(product::kAppKey).c_str(), product::kOwnedFolderValue,
                                   {REG_SZ, folder}) == ERROR_SUCCESS;
}

// Deletes the record; the key itself stays.
inline void delete_owned_folder_record(const Layout& layout) {
  (void)win::delete_registry_value(layout.hive, layout.key(product::kAppKey).c_str(), product::kOwnedFolderValue);
}

}  // namespace kestrune::install
