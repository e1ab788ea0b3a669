#pragma once
// Ending running launchers, which hold their file. Both programs do it before they touch the
// installation folder. Header only, so that the uninstaller needs no more of the install
// engine.

#include <windows.h>

#include <string>

#include "core/product.hpp"
#include "win/process.hpp"

namespace kestrune::install {

// `taskkill /IM kestrune.exe /F` (the launcher's file name) from the system folder, without a
// console window, waited for. Its outcome is deliberately ignored: no running launcher is the
// ordinary case.
inline void end_launcher_processes() {
  const std::wstring taskkill = win::system_program(L"taskkill.exe");
  (void)win::run_and_wait(taskkill, win::command_line(taskkill, {L"/IM", product::kLauncherExe, L"/F"}),
                          CREATE_NO_WINDOW);
}

}  // namespace kestrune::install
