#include "uninstall/self_delete.hpp"

#include <windows.h>

#include "core/interpreter.hpp"
#include "core/path.hpp"
#include "core/product.hpp"
#include "win/files.hpp"
#include "win/text.hpp"

namespace kestrune::uninstall {

bool usable_in_command(std::wstring_view path) {
  // The interpreter's del and rmdir do not take the device forms ("\\?\C:\...").
  if (!is_absolute_path(path) || is_device_path(path)) return false;
  if (path.find_first_of(L"*?<>|") != std::wstring_view::npos) return false;
  return interpreter_quoting_problem(win::as_u16(path)) == QuotingProblem::none;
}

namespace {

// Without the system-wide opt-in, Windows takes plain paths only up to here (a folder's path must
// leave room for an 8.3 name below it: MAX_PATH - 12). Past it Windows' interpreter can reach
// an entry only in the extended-length form; Wine's takes no path past MAX_PATH in either form.
// So a long own path is first moved to the short temporary folder (set_aside), and a long path
// that the command still names is named both ways: the form that fails finds nothing and
// changes nothing, and both name the one entry, the system making the path full alike.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

// Appends " & {verb} "%{name}%"" with the variable set to `path`, and the same for the extended
// form of a long path, in {name}_EXTENDED.
void append_step(Command& command, std::wstring_view verb, const std::wstring& name, std::wstring_view path) {
  const auto step = [&command, verb](const std::wstring& variable, std::wstring value) {
    command.text += L" & ";
    command.text += verb;
    command.text += L" \"%" + variable + L"%\"";
    command.variables.emplace_back(variable, std::move(value));
  };
  step(name, std::wstring(path));
  if (path.size() < kPlainPathLimit) return;
  const std::wstring extended = win::extended_path(std::wstring(path));
  if (is_device_path(extended)) step(name + L"_EXTENDED", extended);
}

// Moves `own_path` to "{stem}{process id}.removing", with a number added while that is taken.
std::optional<std::wstring> move_aside(const std::wstring& own_path, const std::wstring& stem) {
  const std::wstring numbered = stem + std::to_wstring(::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring aside = numbered + (attempt == 0 ? std::wstring() : L"-" + std::to_wstring(attempt)) + L".removing";
    // Never over another file: without MOVEFILE_REPLACE_EXISTING a taken name fails. Nor to
    // another volume: without MOVEFILE_COPY_ALLOWED the system refuses rather than copy.
    if (::MoveFileExW(win::extended_path(own_path).c_str(), win::extended_path(aside).c_str(), 0)) return aside;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Command> self_deletion_command(std::wstring_view own_path, std::wstring_view folder) {
  if (!usable_in_command(own_path)) return std::nullopt;
  // Windows waits with timeout; where that program is missing (Wine has none), ping to the
  // loopback address waits the same two seconds, its first echo being immediate.
  Command command{L"timeout /T 2 /NOBREAK >NUL 2>&1 || ping -n 3 127.0.0.1 >NUL 2>&1", {}};
  append_step(command, L"del /Q", L"KESTRUNE_UNINSTALLER", own_path);
  // A folder that cannot be named safely stays; the uninstaller's own file still goes.
  if (!folder.empty() && usable_in_command(folder)) append_step(command, L"rmdir", L"KESTRUNE_FOLDER", folder);
  return command;
}

std::optional<std::wstring> set_aside(const std::wstring& own_path) {
  const std::wstring folder = parent_folder(own_path);
  if (folder.empty() || folder.size() >= own_path.size()) return std::nullopt;
  if (own_path.size() >= kPlainPathLimit) {
    const std::optional<std::wstring> temp = win::temp_folder();
    // With room left for the file's name ("{prefix}{process id}-{n}.removing").
    if (temp && temp->size() + 48 < kPlainPathLimit) {
      if (auto aside = move_aside(own_path, join_path(*temp, product::kUninstallerAsidePrefix))) return aside;
    }
  }
  return move_aside(own_path, join_path(folder, L"uninstall-"));
}

void remove_folder_if_empty(std::wstring_view folder) {
  if (folder.empty() || !is_absolute_path(folder)) return;
  // This process's current folder may be that one (started from Explorer), and could not go.
  const std::wstring system = win::system_directory();
  if (!system.empty()) (void)::SetCurrentDirectoryW(system.c_str());
  (void)::RemoveDirectoryW(win::extended_path(std::wstring(folder)).c_str());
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
