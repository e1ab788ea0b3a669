#include "install/launch.hpp"

#include <windows.h>

#include "core/interpreter.hpp"
#include "win/error.hpp"
#include "win/files.hpp"
#include "win/process.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

// `start` ends as soon as the system has started the launcher (or failed to); a launcher that
// is slow to start must not keep the wizard from closing for long.
constexpr DWORD kStartWaitMs = 10'000;

// Why the path cannot be handed to the interpreter, or nothing when it can.
const char* refusal(std::wstring_view path) {
  switch (interpreter_quoting_problem(win::as_u16(path))) {
    case QuotingProblem::none:
      return nullptr;
    case QuotingProblem::double_quote:
      return "путь содержит двойную кавычку";
    case QuotingProblem::control_character:
      return "путь содержит управляющий символ";
  }
  return nullptr;
}

}  // namespace

std::wstring launch_command_line(const std::wstring& interpreter) {
  return win::interpreter_command_line(interpreter, std::wstring(L"start \"\" \"%") + kLaunchTargetVariable + L"%\"");
}

Status launch_launcher(std::string_view launcher_exe) {
  const auto failure = [&](const std::string& reason) {
    return fail("не удалось запустить " + std::string(launcher_exe) + ": " + reason);
  };
  const std::wstring exe = win::to_wide(launcher_exe);
  if (const char* reason = refusal(exe)) return failure(reason);
  // `start` reports a missing file only on the interpreter's console, which has no window.
  if (::GetFileAttributesW(win::extended_path(exe).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return failure(win::last_error_text());
  }

  // Never found through a search: a cmd.exe in the current folder must not be the one run.
  const std::wstring cmd = win::interpreter();
  const win::Started started = win::run_and_wait(cmd, launch_command_line(cmd), CREATE_NO_WINDOW,
                                                 {.variables = {{kLaunchTargetVariable, exe}}}, kStartWaitMs);
  if (!started.ok()) return failure(win::os_error_text(started.error));
  // What `start` could not start: the interpreter ends with an exit code of its own choosing,
  // which is no system error code to look up.
  if (started.ended && started.exit_code != 0) {
    return failure("команда start не запустила файл (код выхода " + std::to_string(started.exit_code) + ")");
  }
  return {};
}

}  // namespace kestrune::install
