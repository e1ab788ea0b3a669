/*
 * NativeCommands answers with fixed values here: "Kestrune" as the default folder, no existing
 * installation, and a failure for every install or launch request.
 */
#include "lib/commands.hpp"

// Placeholder bodies until the install engine lands.
namespace kestrune {

std::string NativeCommands::default_install_dir() { return "Kestrune"; }
std::optional<std::string> NativeCommands::detect_existing_install() { return std::nullopt; }
Result<InstallResult> NativeCommands::install_launcher(const InstallOptions&, EventSink&) {
  return fail("install engine not built");
}
Status NativeCommands::launch_installed_launcher(const std::string&) { return fail("not built"); }

}  // namespace kestrune
