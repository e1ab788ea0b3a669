#include "lib/launch.hpp"

#include <algorithm>

#include "win/error.hpp"
#include "win/process.hpp"
#include "win/text.hpp"

namespace kestrune {

std::optional<std::string> unsafe_for_interpreter(std::wstring_view path) {
  if (path.find(L'"') != std::wstring_view::npos) return "путь содержит двойную кавычку";
  if (std::any_of(path.begin(), path.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; })) {
    return "путь содержит управляющий символ";
  }
  // cmd expands %NAME% even inside quotes and has no escape for it there. A single % is left
  // alone, so only a pair can change the path.
  if (std::count(path.begin(), path.end(), L'%') >= 2) {
    return "путь содержит пару знаков %, которую командный интерпретатор заменил бы значением переменной";
  }
  return std::nullopt;
}

Status launch_launcher(std::string_view launcher_exe) {
  const auto failure = [&](const std::string& reason) {
    return fail("не удалось запустить " + std::string(launcher_exe) + ": " + reason);
  };
  const std::wstring exe = win::to_wide(launcher_exe);
  if (auto reason = unsafe_for_interpreter(exe)) return failure(*reason);

  // Never found through a search: a cmd.exe in the current folder must not be the one run.
  const std::wstring cmd = win::system_program(L"cmd.exe");
  // The empty title keeps `start` from taking the quoted path for a window title.
  std::wstring line = L"\"" + cmd + L"\" /C start \"\" \"" + exe + L"\"";
  const win::Started started = win::start_detached(cmd, std::move(line), CREATE_NO_WINDOW);
  if (!started.ok()) return failure(win::os_error_text(started.error));
  return {};
}

}  // namespace kestrune
