#include "install/install_location.hpp"

#include "core/path.hpp"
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
  return win::to_utf8(join_path(base, L"Kestrune"));
}

std::optional<std::string> detect_existing_install() {
  return win::read_nonblank_string(HKEY_CURRENT_USER, L"Software\\Kestrune\\Kestrune", "");
}

}  // namespace kestrune
