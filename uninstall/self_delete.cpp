#include "uninstall/self_delete.hpp"

#include <windows.h>

#include "core/interpreter.hpp"
#include "core/path.hpp"
#include "win/files.hpp"
#include "win/text.hpp"

namespace kestrune::uninstall {

bool usable_in_command(std::wstring_view path) {
  // The interpreter's del and rmdir do not take the device forms ("\\?\C:\...").
  if (!is_absolute_path(path) || is_device_path(path)) return false;
  if (path.find_first_of(L"*?<>|") != std::wstring_view::npos) return false;
  return interpreter_quoting_problem(win::as_u16(path)) == QuotingProblem::none;
}

std::optional<Command> self_deletion_command(std::wstring_view own_path, std::wstring_view folder) {
  if (!usable_in_command(own_path)) return std::nullopt;
  // Windows waits with timeout; where that program is missing (Wine has none), ping to the
  // loopback address waits the same two seconds, its first echo being immediate.
  Command command{
      L"timeout /T 2 /NOBREAK >NUL 2>&1 || ping -n 3 127.0.0.1 >NUL 2>&1 & del /Q \"%KESTRUNE_UNINSTALLER%\"",
      {{L"KESTRUNE_UNINSTALLER", std::wstring(own_path)}}};
  // A folder that cannot be named safely stays; the uninstaller's own file still goes.
  if (!folder.empty() && usable_in_command(folder)) {
    command.text += L" & rmdir \"%KESTRUNE_FOLDER%\"";
    command.variables.emplace_back(L"KESTRUNE_FOLDER", std::wstring(folder));
  }
  return command;
}

std::optional<std::wstring> set_aside(const std::wstring& own_path) {
  const std::wstring folder = parent_folder(own_path);
  if (folder.empty() || folder.size() >= own_path.size()) return std::nullopt;
  const std::wstring stem = join_path(folder, L"uninstall-") + std::to_wstring(::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring aside = stem + (attempt == 0 ? std::wstring() : L"-" + std::to_wstring(attempt)) + L".removing";
    // Never over another file: without MOVEFILE_REPLACE_EXISTING a taken name fails.
    if (::MoveFileExW(win::extended_path(own_path).c_str(), win::extended_path(aside).c_str(), 0)) return aside;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

void start_self_deletion(std::wstring_view own_path, std::wstring_view folder) {
  const std::optional<Command> command = self_deletion_command(own_path, folder);
  const std::wstring system = win::system_directory();
  if (!command || system.empty()) return;
  const std::wstring interpreter = win::interpreter();
  // Started in the system folder: a process's current folder cannot be removed, and ours may
  // well be the installation folder. There, too, timeout and ping are Windows' own.
  (void)win::start_detached(interpreter, win::interpreter_command_line(interpreter, command->text), CREATE_NO_WINDOW,
                            {.working_folder = system.c_str(), .variables = command->variables});
}

}  // namespace kestrune::uninstall
