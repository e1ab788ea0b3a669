// kestrune-setup-browser.exe: the setup program's native side behind loopback HTTP, for
// development and tests. Its first line of output is the page's address.
#include <windows.h>

#include <cstdio>

#include "app/commands.hpp"
#include "app/config.hpp"
#include "shell/browser_host.hpp"
#include "shell/window.hpp"

int wmain() {
  // The same defence as the setup program: no DLL from the current or the program's folder.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  kestrune::enable_per_monitor_dpi();  // a sharp folder dialog
  kestrune::NativeCommands commands;
  auto run = kestrune::run_browser_host(kestrune::kShellConfig, commands, stdout, stderr);
  if (!run) {
    std::fprintf(stderr, "error while running kestrune installer: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
