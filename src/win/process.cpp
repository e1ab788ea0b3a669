#include "win/process.hpp"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "core/path.hpp"
#include "win/buffer.hpp"
#include "win/environment.hpp"
#include "win/path.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune::win {

std::wstring system_directory() {
  return ask_text([](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); }).value_or(L"");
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

std::wstring interpreter() { return system_program(L"cmd.exe"); }

std::wstring interpreter_command_line(const std::wstring& interpreter, std::wstring_view command) {
  // After /C the interpreter drops the first and the last double quote and runs the text
  // between them as it is, so the command's own quotes are not escaped, and a command that
  // begins with a quoted path keeps that quote.
  std::wstring line = L"\"" + interpreter + L"\" /D /V:OFF /C \"";
  line += command;
  line += L'"';
  return line;
}

std::wstring environment_block(const Variables& variables) {
  // A name runs to the first "=" after its first character: "=C:=C:\K" names "=C:".
  const auto overridden = [&variables](std::wstring_view entry) {
    const std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
    return std::any_of(variables.begin(), variables.end(),
                       [name](const auto& variable) { return equal_ignoring_case(variable.first, name); });
  };
  std::wstring block;
  if (const UniqueEnvironmentStrings strings(::GetEnvironmentStringsW()); strings) {
    for (const wchar_t* entry = strings.get(); *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      if (overridden(entry)) continue;
      block += entry;
      block += L'\0';
    }
  }
  for (const auto& [name, value] : variables) {
    block += name + L'=' + value;
    block += L'\0';
  }
  if (block.empty()) block += L'\0';  // an empty block still ends with two NULs
  block += L'\0';
  return block;
}

namespace {

bool is_valid(HANDLE handle) {
  DWORD flags = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetHandleInformation(handle, &flags);
}

// Inheritable copies of this process's valid standard handles, closed when this goes. Copies
// rather than our own handles made inheritable: a handle list accepts only inheritable
// handles, and our own ones stay as they were for whatever else the process starts.
class StandardHandleCopies {
 public:
  StandardHandleCopies() {
    const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE originals[3] = {};
    for (int i = 0; i < 3; ++i) {
      originals[i] = ::GetStdHandle(ids[i]);
      if (!is_valid(originals[i])) continue;
      // Output and error are often one handle; a handle list must not name one twice.
      for (int j = 0; j < i && !copies_[i]; ++j) {
        if (originals[j] == originals[i]) copies_[i] = copies_[j];
      }
      if (copies_[i]) continue;
      HANDLE copy = nullptr;
      if (::DuplicateHandle(::GetCurrentProcess(), originals[i], ::GetCurrentProcess(), &copy, 0, TRUE,
                            DUPLICATE_SAME_ACCESS)) {
        owned_[i].reset(copy);
        copies_[i] = copy;
        list_[count_++] = copy;
      }
    }
  }
  HANDLE input() const { return copies_[0]; }
  HANDLE output() const { return copies_[1]; }
  HANDLE error() const { return copies_[2]; }
  HANDLE* list() { return list_; }
  std::size_t count() const { return count_; }

 private:
  UniqueHandle owned_[3];
  HANDLE copies_[3] = {};
  HANDLE list_[3] = {};
  std::size_t count_ = 0;
};

class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size / sizeof(std::uint64_t) + 1);
    if (::InitializeProcThreadAttributeList(get_unchecked(), count, 0, &size)) ready_ = true;
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (ready_) ::DeleteProcThreadAttributeList(get_unchecked());
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() { return ready_ ? get_unchecked() : nullptr; }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST get_unchecked() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }
  std::vector<std::uint64_t> storage_;
  bool ready_ = false;
};

Started create(const std::wstring& application, std::wstring& line, DWORD flags, const ChildOptions& options,
               PROCESS_INFORMATION& info) {
  std::wstring environment;
  if (!options.variables.empty()) {
    environment = environment_block(options.variables);
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }
  StandardHandleCopies handles;
  AttributeList attributes(1);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup.StartupInfo);
  BOOL inherit = FALSE;
  // When the list cannot be made, nothing is inherited rather than everything inheritable.
  if (handles.count() > 0 && attributes.get() &&
      ::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.list(),
                                  handles.count() * sizeof(HANDLE), nullptr, nullptr)) {
    startup.StartupInfo.cb = sizeof(startup);
    startup.lpAttributeList = attributes.get();
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.input();
    startup.StartupInfo.hStdOutput = handles.output();
    startup.StartupInfo.hStdError = handles.error();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, inherit, flags,
                        environment.empty() ? nullptr : environment.data(), options.working_folder,
                        &startup.StartupInfo, &info)) {
    return {::GetLastError()};
  }
  return {};
}

}  // namespace

Started run_and_wait(const std::wstring& application, std::wstring line, DWORD creation_flags,
                     const ChildOptions& options, DWORD wait_ms) {
  PROCESS_INFORMATION info{};
  Started started = create(application, line, creation_flags, options, info);
  if (!started.ok()) return started;
  UniqueHandle process(info.hProcess), thread(info.hThread);
  started.ended = ::WaitForSingleObject(process.get(), wait_ms) == WAIT_OBJECT_0;
  if (started.ended) ::GetExitCodeProcess(process.get(), &started.exit_code);
  return started;
}

Started start_detached(const std::wstring& application, std::wstring line, DWORD creation_flags,
                       const ChildOptions& options) {
  PROCESS_INFORMATION info{};
  Started started = create(application, line, creation_flags, options, info);
  // Nothing waits for it: both handles go at once.
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  return started;
}

}  // namespace kestrune::win
