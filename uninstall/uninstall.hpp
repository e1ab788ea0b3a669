#pragma once
// One run of the uninstaller: read the switches, locate the installation, confirm with the
// user, stop the launcher, remove what the installation made, start the self-deletion and say
// that it is done.

#include <windows.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "install/layout.hpp"

namespace kestrune::uninstall {

struct Switches {
  bool silent = false;      // no message box at all
  bool purge_data = false;  // in silent mode: the launcher's data folders go too
};

// A switch matches an argument over its whole length, ASCII letters compared without regard
// to case; every other argument is ignored.
Switches parse_switches(std::span<const std::wstring> arguments);

// The process's arguments split by the standard Windows rules, the program's name left out.
std::vector<std::wstring> command_line_arguments();

// What a run takes from outside: the user's answers and the running program's own file.
struct Seams {
  // Shows one box without an owner window and answers the button chosen (IDYES, ...).
  std::function<int(const wchar_t* text, const wchar_t* caption, UINT type)> message_box;
  // The running uninstaller's full path; nothing when it cannot be obtained.
  std::function<std::optional<std::wstring>()> executable_path;
};

// MessageBoxW and the path of this process's executable.
Seams system_seams();

enum class Outcome { not_installed, declined, completed };

// The whole run, for the current user's installation (install::product_layout()). The
// program ends with exit code 0 whatever the outcome.
Outcome run(std::span<const std::wstring> arguments, const Seams& seams);
// The same for the installation under `layout`. Only code chooses a layout: no argument or
// variable lets the program's caller move the registry root that the removal works under.
Outcome run(std::span<const std::wstring> arguments, const Seams& seams, const install::Layout& layout);

}  // namespace kestrune::uninstall
