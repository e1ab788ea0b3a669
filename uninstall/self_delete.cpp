#include "uninstall/self_delete.hpp"

#include <windows.h>

#include "core/path.hpp"
#include "win/process.hpp"

namespace kestrune::uninstall {

bool usable_in_command(std::wstring_view path) {
  // The interpreter's del and rmdir do not take the device forms ("\\?\C:\...").
  if (!is_absolute_path(path) || is_device_path(path)) return false;
  if (path.find_first_of(L"*?<>|") != std::wstring_view::npos) return false;
  return win::interpreter_quoting_problem(path) == QuotingProblem::none;
}

std::optional<std::wstring> self_deletion_command(std::wstring_view own_path, std::wstring_view folder) {
  if (!usable_in_command(own_path)) return std::nullopt;
  // Windows waits with timeout; where that program is missing (Wine has none), ping to the
  // loopback address waits the same two seconds, its first echo being immediate.
  std::wstring command = L"timeout /T 2 /NOBREAK >NUL 2>&1 || ping -n 3 127.0.0.1 >NUL 2>&1 & del /Q \"";
  command += own_path;
  command += L"\"";
  // A folder that cannot be named safely stays; the uninstaller's own file still goes.
  if (!folder.empty() && usable_in_command(folder)) {
    command += L" & rmdir \"";
    command += folder;
    command += L"\"";
  }
  return command;
}

void start_self_deletion(std::wstring_view own_path, std::wstring_view folder) {
  const std::optional<std::wstring> command = self_deletion_command(own_path, folder);
  const std::wstring system = win::system_directory();
  if (!command || system.empty()) return;
  const std::wstring interpreter = win::interpreter();
  // Started in the system folder: a process's current folder cannot be removed, and ours may
  // well be the installation folder. There, too, timeout and ping are Windows' own.
  (void)win::start_detached(interpreter, win::interpreter_command_line(interpreter, *command), CREATE_NO_WINDOW,
                            system.c_str());
}

}  // namespace kestrune::uninstall
