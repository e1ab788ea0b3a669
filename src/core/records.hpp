#pragma once
// The three records exchanged with the wizard, and the table of installation phases.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace kestrune {

// The wizard's choices (argument `opts` of `install_launcher`).
struct InstallOptions {
  std::string targetDir;  // used exactly as received: never trimmed or normalised
  bool desktopShortcut = false;
  bool startMenuShortcut = false;
  bool launchAfter = false;
};

// Payload of the event `install_progress`.
struct InstallProgress {
  std::string phase;
  std::uint8_t pct = 0;
};

// Success value of `install_launcher`.
struct InstallResult {
  std::string installDir;
  std::string launcherExe;
  bool launchAfter = false;
};

// The six phases, in the order the pipeline passes them.
struct Phase {
  std::string_view text;
  std::uint8_t pct;
};
inline constexpr std::array<Phase, 6> kPhases{{
    {"Подготовка", 5},
    {"Копирование Kestrune", 25},
    {"Установка деинсталлера", 40},
    {"Создание ярлыков", 55},
    {"Регистрация в системе", 80},
    {"Завершение", 100},
}};
enum class PhaseId : std::size_t {
  Preparing,
  CopyingLauncher,
  InstallingUninstaller,
  Shortcuts,
  Registering,
  Finishing
};
constexpr const Phase& phase(PhaseId id) { return kPhases[static_cast<std::size_t>(id)]; }

inline constexpr std::string_view kProgressEvent = "install_progress";

// Decodes an `InstallOptions` object. All four members are required; a repeated member or a
// member of the wrong type is refused; other members are ignored. The error is the decoder's
// message, e.g. "missing field `launchAfter`" or "invalid type: string \"true\", expected a boolean".
Result<InstallOptions> decode_install_options(const Json& value);

Json to_json(const InstallProgress& progress);
Json to_json(const InstallResult& result);

}  // namespace kestrune
