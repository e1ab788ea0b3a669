#include "install/launch.hpp"

#include "win/error.hpp"
#include "win/process.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

// Why the path cannot be handed to the interpreter, or nothing when it can.
const char* refusal(std::wstring_view path) {
  switch (win::interpreter_quoting_problem(path)) {
    case QuotingProblem::none:
      return nullptr;
    case QuotingProblem::double_quote:
      return "путь содержит двойную кавычку";
    case QuotingProblem::control_character:
      return "путь содержит управляющий символ";
    case QuotingProblem::variable:
      return "путь содержит имя переменной окружения между знаками %, которое командный интерпретатор заменил бы "
             "её значением";
  }
  return nullptr;
}

}  // namespace

std::wstring launch_command_line(const std::wstring& interpreter, std::wstring_view launcher_exe) {
  std::wstring command = L"start \"\" \"";
  command += launcher_exe;
  command += L"\"";
  return win::interpreter_command_line(interpreter, command);
}

Status launch_launcher(std::string_view launcher_exe) {
  const auto failure = [&](const std::string& reason) {
    return fail("не удалось запустить " + std::string(launcher_exe) + ": " + reason);
  };
  const std::wstring exe = win::to_wide(launcher_exe);
  if (const char* reason = refusal(exe)) return failure(reason);

  // Never found through a search: a cmd.exe in the current folder must not be the one run.
  const std::wstring cmd = win::interpreter();
  const win::Started started = win::start_detached(cmd, launch_command_line(cmd, exe), CREATE_NO_WINDOW);
  if (!started.ok()) return failure(win::os_error_text(started.error));
  return {};
}

}  // namespace kestrune::install
