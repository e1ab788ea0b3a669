/*
 * Reads the installation folder an earlier run recorded, from the application key's default value
 * under the layout's registry root.
 */
#include "install/install_location.hpp"

#include "core/product.hpp"
#include "win/registry.hpp"

namespace kestrune::install {

std::optional<std::wstring> recorded_install_folder() { return recorded_install_folder(product_layout()); }

std::optional<std::wstring> recorded_install_folder(const Layout& layout) {
  return win::read_nonblank_text(layout.hive, layout.key(product::kAppKey).c_str(), L"");
}

}  // namespace kestrune::install
