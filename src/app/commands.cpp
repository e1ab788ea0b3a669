#include "app/commands.hpp"

#include "install/install.hpp"
#include "install/install_location.hpp"
#include "install/launch.hpp"
#include "payload/payload.hpp"

namespace kestrune {

std::string NativeCommands::default_install_dir() { return kestrune::default_install_dir(); }

std::optional<std::string> NativeCommands::detect_existing_install() { return kestrune::detect_existing_install(); }

Result<InstallResult> NativeCommands::install_launcher(const InstallOptions& options, EventSink& events) {
  return install::run_install(events, options, {launcher_payload(), uninstaller_image()});
}

Status NativeCommands::launch_installed_launcher(const std::string& launcher_exe) {
  return launch_launcher(launcher_exe);
}

}  // namespace kestrune
