#pragma once
// Whether the installation folder is the product's own. Only a folder that the installation
// created, or found empty, may later be emptied and removed by the uninstaller; a folder that
// already held other things (the user's Games folder, Pictures, ...) keeps them. The record is
// one value beside the installation folder in the application key.

#include <string>

#include "install/layout.hpp"

namespace kestrune::install {

// What the installation finds where its folder is to be.
enum class FolderFound {
  missing,   // nothing there yet: the installation creates it
  empty,     // a folder (not a link) without entries
  occupied,  // anything else: entries, a link, a file, or nothing that can be looked into
};
FolderFound inspect_folder(const std::wstring& folder);

// Records in the layout's application key (see owned_folder_record.hpp) whether the installation owns
// `folder`. Owned: the value names it. Not owned: an earlier record that names the same folder
// stays while the folder holds a product file (a rerun into the folder that an earlier run
// made, after a failure or not), any other record goes. Returns whether
// the record now names `folder`; a record that cannot be written leaves the folder not owned,
// which the installation can live with.
bool record_folder_ownership(const Layout& layout, const std::wstring& folder, bool owned);

}  // namespace kestrune::install
