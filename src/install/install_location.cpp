#include "install/install_location.hpp"

#include "core/path.hpp"
#include "core/product.hpp"
#include "win/environment.hpp"
#include "win/registry.hpp"
#include "win/text.hpp"

namespace kestrune {

std::string default_install_dir() {
  std::wstring base;
  if (auto local = win::environment_variable(L"LOCALAPPDATA")) {
    base = std::move(*local);  // even when empty: the folder is then relative
  } else {
    base = join_path(join_path(win::environment_variable(L"USERPROFILE").value_or(L""), L"AppData"), L"Local");
  }
  return win::to_utf8(join_path(base, product::kInstallFolder));
}

std::optional<std::string> detect_existing_install() { return detect_existing_install(install::product_layout()); }

std::optional<std::string> detect_existing_install(const install::Layout& layout) {
  return win::read_nonblank_string(layout.hive, layout.key(product::kAppKey).c_str(), "");
}

}  // namespace kestrune
