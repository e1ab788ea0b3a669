#pragma once
// The real bodies of the four commands; the table in core/commands.hpp decodes their
// arguments and says where each runs.

#include "core/commands.hpp"

namespace kestrune {

class NativeCommands final : public CommandBodies {
 public:
  std::string default_install_dir() override;
  std::optional<std::string> detect_existing_install() override;
  Result<InstallResult> install_launcher(const InstallOptions& options, EventSink& events) override;
  Status launch_installed_launcher(const std::string& launcher_exe) override;
};

}  // namespace kestrune
