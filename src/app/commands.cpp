/*
 * Backs the wizard's four commands with the install code, turning wide paths into UTF-8 and
 * handing the carried launcher and uninstaller images to the installation.
 */
#include "app/commands.hpp"

#include "install/install.hpp"
#include "install/install_location.hpp"
#include "install/launch.hpp"
#include "payload/payload.hpp"
#include "win/text.hpp"

namespace kestrune {

std::string NativeCommands::default_install_dir() { return win::to_utf8(install::proposed_install_folder()); }

std::optional<std::string> NativeCommands::detect_existing_install() {
  const std::optional<std::wstring> folder = install::recorded_install_folder();
  // With no recorded folder, no existing installation is reported.
  if (!folder) return std::nullopt;
  return win::to_utf8(*folder);
}

Result<InstallResult> NativeCommands::install_launcher(const InstallOptions& options, EventSink& events) {
  // Both images are read from this executable's resources on each call.
  return install::run_install(events, options, {launcher_payload(), uninstaller_image()});
}

Status NativeCommands::launch_installed_launcher(const std::string& launcher_exe) {
  return install::launch_launcher(launcher_exe);
}

}  // namespace kestrune
