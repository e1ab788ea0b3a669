#pragma once
// A user of its own for one test: the profile's folders in a temporary folder and a layout that
// points the whole product there. The install and the uninstall tests share it.

#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <string>

#include "core/product.hpp"
#include "install/layout.hpp"
#include "support/test_support.hpp"

namespace kestrune::test {

// USERPROFILE, APPDATA and LOCALAPPDATA name folders in a temporary folder for the fixture's
// lifetime (child processes inherit them), so that nothing the product does reaches the real
// profile even through the environment.
//
// Keys::throwaway (the usual case): the layout's registry root is a fresh key under
// HKCU\Software\KestruneTests, deleted at the end, so tests that use it run side by side.
// Keys::real: the layout is the product's own, HKEY_CURRENT_USER, whose product keys are saved,
// cleared and put back at the end. Only for tests that start the real programs (uninstall.exe,
// the browser host), which know no other root; these tests share one lock.
class FakeProfile {
 public:
  enum class Keys { throwaway, real };
  explicit FakeProfile(Keys keys = Keys::throwaway);
  ~FakeProfile();
  FakeProfile(const FakeProfile&) = delete;
  FakeProfile& operator=(const FakeProfile&) = delete;

  const TempDir& root() const { return root_; }
  std::wstring home() const { return root_ / L"profile"; }     // USERPROFILE
  std::wstring roaming() const { return root_ / L"roaming"; }  // APPDATA
  std::wstring local() const { return root_ / L"local"; }      // LOCALAPPDATA
  const install::Layout& layout() const { return layout_; }

  // A product key (core/product.hpp) under the layout's root, relative to HKEY_CURRENT_USER.
  std::wstring key(const wchar_t* product_key) const { return layout_.key(product_key); }

  std::wstring start_menu_folder() const { return *layout_.start_menu_folder(); }
  std::wstring start_menu_link() const { return *install::link_path(layout_, install::kStartMenuLink); }
  std::wstring desktop_folder() const { return *layout_.desktop_folder(); }
  std::wstring desktop_link() const { return *install::link_path(layout_, install::kDesktopLink); }
  std::wstring roaming_data() const { return roaming() + L"\\" + product::kDataFolder; }
  std::wstring local_data() const { return local() + L"\\" + product::kDataFolder; }
  // The per-user default installation folder.
  std::wstring default_folder() const { return local() + L"\\" + product::kInstallFolder; }

 private:
  TempDir root_;
  EnvOverride profile_, roaming_, local_;
  std::optional<TempKey> throwaway_;
  std::optional<KeyBackup> vendor_, uninstall_, protocol_;
  install::Layout layout_;
};

// A known folder of the system (of the Wine prefix, under Wine); empty when it has none.
std::wstring known_folder(REFKNOWNFOLDERID id);

}  // namespace kestrune::test
