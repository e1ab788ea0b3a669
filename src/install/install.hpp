#pragma once
// The installation behind `install_launcher`: stop a running launcher, write the launcher and
// the uninstaller into the chosen folder, make the chosen shortcuts and register the product
// for the current user, reporting each phase as it begins.

#include <cstdint>
#include <span>

#include "core/commands.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "install/layout.hpp"

namespace kestrune::install {

// What an installation writes out, as the setup program carries it.
struct Payloads {
  std::span<const std::uint8_t> launcher_payload;  // the launcher as a zstd stream
  std::span<const std::uint8_t> uninstaller;       // uninstall.exe, unchanged
};

// Runs every step from the start; nothing is kept from an earlier run and nothing is rolled
// back, so a rerun after a failure (or over an installation) redoes all of it. Returns the
// first failure's text. Uses COM on the calling thread (see create_shortcut).
Result<InstallResult> run_install(EventSink& events, const InstallOptions& options, const Payloads& payloads);
// The same for the product's keys and links under `layout` (run_install above: the current
// user's, product_layout()).
Result<InstallResult> run_install(EventSink& events, const InstallOptions& options, const Payloads& payloads,
                                  const Layout& layout);

// Ends every running kestrune.exe and gives the system a moment to release its file. Never
// fails: no launcher running is the ordinary case.
void stop_running_launcher();

}  // namespace kestrune::install
