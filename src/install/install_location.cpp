#include "install/install_location.hpp"

#include "core/path.hpp"
#include "core/product.hpp"
#include "win/environment.hpp"
#include "win/registry.hpp"

namespace kestrune::install {

std::wstring proposed_install_folder() {
  std::wstring base;
  if (auto local = win::environment_value(L"LOCALAPPDATA")) {
    base = std::move(*local);  // even when empty: the folder is then relative
  } else {
    base = join_path(join_path(win::environment_value(L"USERPROFILE").value_or(L""), L"AppData"), L"Local");
  }
  return join_path(base, product::kInstallFolder);
}

std::optional<std::wstring> recorded_install_folder() { return recorded_install_folder(product_layout()); }

std::optional<std::wstring> recorded_install_folder(const Layout& layout) {
  return win::read_nonblank_text(layout.hive, layout.key(product::kAppKey).c_str(), L"");
}

}  // namespace kestrune::install
