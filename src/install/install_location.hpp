#pragma once
// Where the launcher goes: the proposed folder, and the one an earlier installation recorded.
// Both as UTF-16, exactly as the system gave them; the bridge turns them into the page's text.

#include <optional>
#include <string>

#include "core/path.hpp"
#include "core/product.hpp"
#include "install/layout.hpp"
#include "win/environment.hpp"

namespace kestrune::install {

// %LOCALAPPDATA%\Kestrune, else %USERPROFILE%\AppData\Local\Kestrune, else the relative
// AppData\Local\Kestrune. Only proposed: nothing is created or tested. Inline, so that the
// uninstaller, which owns that folder by its name and place, asks exactly the same.
inline std::wstring proposed_install_folder() {
  std::wstring base;
  if (auto local = win::environment_value(L"LOCALAPPDATA")) {
    base = std::move(*local);  // even when empty: the folder is then relative
  } else {
    base = join_path(join_path(win::environment_value(L"USERPROFILE").value_or(L""), L"AppData"), L"Local");
  }
  return join_path(base, product::kInstallFolder);
}

// The default value of HKCU\Software\Kestrune\Kestrune exactly as stored, or nothing when the
// key or value is missing, not text, or blank. Whether the folder still exists is not asked.
std::optional<std::wstring> recorded_install_folder();
// The same under `layout`'s registry root.
std::optional<std::wstring> recorded_install_folder(const Layout& layout);

}  // namespace kestrune::install
