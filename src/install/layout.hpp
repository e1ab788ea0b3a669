#pragma once
// Where the product lives for one user: the registry root its keys go under and the profile
// folders its links and data lie in. The installation writes, and the uninstaller removes,
// through the same layout and the same tables below, so that what one writes the other finds.
// The product's layout is the current user's (product_layout); tests build their own around a
// throwaway key and throwaway folders, and can then run side by side.
//
// Header only: the uninstaller includes it without linking the install engine.

#include <windows.h>

#include <optional>
#include <string>

#include "core/path.hpp"
#include "core/product.hpp"
#include "win/environment.hpp"

namespace kestrune::install {

struct Layout {
  HKEY hive = HKEY_CURRENT_USER;
  // Put before every product key's path: empty for the product, "Software\KestruneTests\...\"
  // for a test.
  std::wstring key_prefix;
  // The profile's folders (%APPDATA%, %LOCALAPPDATA%, %USERPROFILE%); nothing where the
  // product's user has none, and every step that needs it is then skipped.
  std::optional<std::wstring> roaming_app_data;
  std::optional<std::wstring> local_app_data;
  std::optional<std::wstring> profile;

  std::wstring key(const wchar_t* path) const { return key_prefix + path; }

  // %APPDATA%\Microsoft\Windows\Start Menu\Programs\Kestrune.
  std::optional<std::wstring> start_menu_folder() const {
    if (!roaming_app_data) return std::nullopt;
    std::wstring folder = *roaming_app_data;
    for (const wchar_t* name : {L"Microsoft", L"Windows", L"Start Menu", L"Programs", product::kStartMenuFolder}) {
      folder = join_path(folder, name);
    }
    return folder;
  }
  // %USERPROFILE%\Desktop.
  std::optional<std::wstring> desktop_folder() const {
    if (!profile) return std::nullopt;
    return join_path(*profile, L"Desktop");
  }
};

// The current user's: HKEY_CURRENT_USER and the folders the environment names, read when
// called. A relocated known folder is not followed: the environment alone says.
inline Layout product_layout() {
  return {HKEY_CURRENT_USER, std::wstring(), win::environment_value(L"APPDATA"),
          win::environment_value(L"LOCALAPPDATA"), win::environment_value(L"USERPROFILE")};
}

// ---- what the product owns, written and removed from the same lists ----

// The registry keys, in the order the uninstaller deletes them, each with its whole tree.
// Written by register_product (the values are listed there), except where said.
inline constexpr const wchar_t* kOwnedKeys[] = {
    product::kUninstallKey,  // the entry in the list of installed programs
    product::kAppKey,        // the folder; its OwnedFolder value by record_folder_ownership
    product::kVendorKey,     // made as the application key's parent; goes with whatever else is in it
    product::kProtocolKey,   // with its DefaultIcon and shell\open\command sub-keys
};

// The links, each in a folder of the layout. A folder of the product's own is created by the
// installation with a failure of its own and removed by the uninstaller when it is left empty;
// a folder of the user's (the desktop) is only created when missing, and never removed.
struct OwnedLink {
  std::optional<std::wstring> (Layout::*folder)() const;
  bool folder_is_owned;
};
inline constexpr OwnedLink kStartMenuLink{&Layout::start_menu_folder, true};
inline constexpr OwnedLink kDesktopLink{&Layout::desktop_folder, false};
// In the order the uninstaller removes them.
inline constexpr OwnedLink kOwnedLinks[] = {kStartMenuLink, kDesktopLink};

// Where a link lies under a layout; nothing when its folder is not known.
inline std::optional<std::wstring> link_path(const Layout& layout, const OwnedLink& link) {
  const std::optional<std::wstring> folder = (layout.*link.folder)();
  if (!folder) return std::nullopt;
  return join_path(*folder, product::kLinkName);
}

// The launcher's data folders: written by the launcher, removed only when the user asks.
inline constexpr std::optional<std::wstring> Layout::*kDataFolders[] = {&Layout::roaming_app_data,
                                                                        &Layout::local_app_data};

}  // namespace kestrune::install
