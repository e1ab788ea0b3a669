// The wall time of a whole installation under the real system, split into its phases, for
// the README's measurements (scripts/measure runs it). The phase events mark the boundaries;
// taskkill is also timed alone, so the fixed pause after it can be told apart.
//
// It installs the carried launcher into a fresh folder under %TEMP%, with the user's folders
// pointed there too, and removes the product's registry keys afterwards. It refuses to run
// where the product is installed.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "install/install.hpp"
#include "install/launcher_processes.hpp"
#include "install/layout.hpp"
#include "payload/payload.hpp"
#include "win/files.hpp"
#include "win/registry.hpp"
#include "win/text.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kestrune::Json;

struct Timeline final : kestrune::EventSink {
  std::vector<Clock::time_point> marks;
  void emit(std::string_view, const Json&) noexcept override { marks.push_back(Clock::now()); }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool product_installed() {
  for (const wchar_t* key : kestrune::install::kOwnedKeys) {
    if (kestrune::win::open_key_for_read(HKEY_CURRENT_USER, key)) return true;
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  if (product_installed()) {
    std::fprintf(stderr, "the product's registry keys exist here; not measuring over an installation\n");
    return 2;
  }
  wchar_t temp[MAX_PATH + 1];
  const std::wstring base = std::wstring(temp, ::GetTempPathW(MAX_PATH + 1, temp)) + L"kestrune-phases";
  ::SetEnvironmentVariableW(L"USERPROFILE", (base + L"\\home").c_str());
  ::SetEnvironmentVariableW(L"APPDATA", (base + L"\\home\\AppData\\Roaming").c_str());
  const kestrune::install::Payloads carried{kestrune::launcher_payload(), kestrune::uninstaller_image()};

  std::vector<double> taskkill, pause, extraction, uninstaller, shortcuts, registry, whole;
  for (int i = 0; i < runs; ++i) {
    (void)kestrune::win::remove_tree(base);
    const auto before = Clock::now();
    kestrune::install::end_launcher_processes();
    taskkill.push_back(ms(Clock::now() - before));

    Timeline timeline;
    const std::wstring folder = base + L"\\" + kestrune::product::kInstallFolder;
    const kestrune::InstallOptions options{kestrune::win::to_utf8(folder), true, true, false};
    auto result = kestrune::install::run_install(timeline, options, carried);
    if (!result || timeline.marks.size() != 6) {
      std::fprintf(stderr, "installation failed: %s\n", result ? "missing events" : result.error().c_str());
      return 1;
    }
    const auto& t = timeline.marks;
    pause.push_back(ms(t[1] - t[0]) - taskkill.back());
    extraction.push_back(ms(t[2] - t[1]));
    uninstaller.push_back(ms(t[3] - t[2]));
    shortcuts.push_back(ms(t[4] - t[3]));
    registry.push_back(ms(t[5] - t[4]));
    whole.push_back(ms(t[5] - t[0]));
    for (const wchar_t* key : kestrune::install::kOwnedKeys) ::RegDeleteTreeW(HKEY_CURRENT_USER, key);
  }
  (void)kestrune::win::remove_tree(base);

  std::printf("| phase (median of %d runs) | ms |\n|---|---:|\n", runs);
  const std::pair<const char*, double> rows[] = {
      {"taskkill (started, waited for)", median(taskkill)},
      {"pause after taskkill, and the folder", median(pause)},
      {"launcher extraction (kestrune.exe)", median(extraction)},
      {"uninstaller written", median(uninstaller)},
      {"two shortcuts", median(shortcuts)},
      {"registry (with the folder's size)", median(registry)},
      {"whole install_launcher", median(whole)},
  };
  for (const auto& [name, value] : rows) std::printf("| %s | %.1f |\n", name, value);
  return 0;
}
