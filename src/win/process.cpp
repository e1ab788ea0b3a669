#include "process.hpp"

#include <vector>

#include "core/path.hpp"
#include "win/raii.hpp"

namespace kestrune::win {

std::wstring system_directory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const UINT length = ::GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return {buffer.data(), length};
    buffer.resize(length);
  }
}

std::wstring system_program(std::wstring_view file_name) {
  return join_path(std::wstring_view(system_directory()), file_name);
}

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');  // escape the run and the quote itself
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // the closing quote must stay a quote
  out += L'"';
  return out;
}

std::wstring command_line(std::wstring_view program, std::initializer_list<std::wstring_view> arguments) {
  std::wstring line = quote_argument(program);
  for (std::wstring_view argument : arguments) {
    line += L' ';
    line += quote_argument(argument);
  }
  return line;
}

namespace {

Started create(const std::wstring& application, std::wstring& line, DWORD flags, const wchar_t* working_folder,
               PROCESS_INFORMATION& info) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, working_folder,
                        &startup, &info)) {
    return {::GetLastError(), 0};
  }
  return {};
}

}  // namespace

Started run_and_wait(const std::wstring& application, std::wstring line, DWORD creation_flags) {
  PROCESS_INFORMATION info{};
  Started started = create(application, line, creation_flags, nullptr, info);
  if (!started.ok()) return started;
  UniqueHandle process(info.hProcess), thread(info.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  ::GetExitCodeProcess(process.get(), &started.exit_code);
  return started;
}

Started start_detached(const std::wstring& application, std::wstring line, DWORD creation_flags,
                       const wchar_t* working_folder) {
  PROCESS_INFORMATION info{};
  Started started = create(application, line, creation_flags, working_folder, info);
  if (started.ok()) {
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
  return started;
}

void kill_launcher_processes() {
  const std::wstring taskkill = system_program(L"taskkill.exe");
  (void)run_and_wait(taskkill, command_line(taskkill, {L"/IM", L"kestrune.exe", L"/F"}), CREATE_NO_WINDOW);
}

}  // namespace kestrune::win
