#pragma once
// The record of the folder that the installation made (or found empty): the OwnedFolder value
// beside the folder's own in the application key, and beside it the folder's final path as the
// installation found it (OwnedFolderFinalPath). A link put above the folder later makes the
// same text lead elsewhere; the final path tells. The setup program writes the record; both
// programs read it, through this one reader. Header only, so that the uninstaller needs no
// more of the install engine.

#include <windows.h>

#include <optional>
#include <string>

#include "core/product.hpp"
#include "install/layout.hpp"
#include "win/files.hpp"
#include "win/raii.hpp"
#include "win/registry.hpp"

namespace kestrune::install {

struct OwnedFolderRecord {
  std::wstring folder;                // exactly as the installation received it
  std::optional<std::wstring> final;  // nothing in a record that an older version wrote
};

// The record, each text exactly as stored; nothing when there is no OwnedFolder REG_SZ value
// or it is empty (an empty text names no folder). An empty or missing final path is none.
inline std::optional<OwnedFolderRecord> read_owned_folder_record(const Layout& layout) {
  const win::UniqueKey key = win::open_key_for_read(layout.hive, layout.key(product::kAppKey).c_str());
  if (!key) return std::nullopt;
  std::optional<std::wstring> folder = win::read_registry_path(key.get(), product::kOwnedFolderValue);
  if (!folder || folder->empty()) return std::nullopt;
  std::optional<std::wstring> final = win::read_registry_path(key.get(), product::kOwnedFolderFinalPathValue);
  if (final && final->empty()) final.reset();
  return OwnedFolderRecord{std::move(*folder), std::move(final)};
}

// Deletes the record, both values; the key itself stays.
inline void delete_owned_folder_record(const Layout& layout) {
  const std::wstring key = layout.key(product::kAppKey);
  (void)win::delete_registry_value(layout.hive, key.c_str(), product::kOwnedFolderValue);
  (void)win::delete_registry_value(layout.hive, key.c_str(), product::kOwnedFolderFinalPathValue);
}

// Writes the record for `folder`, which exists by now, with its final path as the system gives
// it today (creating the application key when needed). False, and no record at all, when
// either value cannot be written or the final path cannot be asked: half a record would be
// taken for one that an older version wrote.
inline bool write_owned_folder_record(const Layout& layout, const std::wstring& folder) {
  const std::wstring key = layout.key(product::kAppKey);
  const std::optional<std::wstring> final = win::final_path(folder);
  if (final && !final->empty() &&
      win::write_registry_value(layout.hive, key.c_str(), product::kOwnedFolderFinalPathValue, {REG_SZ, *final}) ==
          ERROR_SUCCESS &&
      win::write_registry_value(layout.hive, key.c_str(), product::kOwnedFolderValue, {REG_SZ, folder}) ==
          ERROR_SUCCESS) {
    return true;
  }
  delete_owned_folder_record(layout);
  return false;
}

}  // namespace kestrune::install
