#pragma once
// Starting Windows' own programs. Programs are always taken from the system folder by full
// path, never found through a search, so a planted copy in the current or the program's own
// folder is never the one run.

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::win {

// The Windows system folder, e.g. C:\Windows\system32.
std::wstring system_directory();

// Full path of a program in the system folder, e.g. system_program(L"cmd.exe").
std::wstring system_program(std::wstring_view file_name);

// Quotes one argument so that the standard C runtime rules (CommandLineToArgvW) read it back
// unchanged. Arguments without spaces, tabs or quotes are left bare, except the empty one.
std::wstring quote_argument(std::wstring_view argument);

// `program` quoted, then each argument quoted, separated by single spaces.
std::wstring command_line(std::wstring_view program, std::initializer_list<std::wstring_view> arguments);

// The system's command interpreter, system_program(L"cmd.exe").
std::wstring interpreter();

// The whole command line that the interpreter receives for `command`:
// `"{interpreter}" /D /V:OFF /C "{command}"`. /D keeps the user's AutoRun commands from running
// first; /V:OFF keeps !NAME! from being expanded, whatever the registry enables. The quotes
// around the command are the ones the interpreter takes off again.
std::wstring interpreter_command_line(const std::wstring& interpreter, std::wstring_view command);

// Variables set in a child's environment on top of this process's own, each replacing one of
// the same name (letter case ignored). They carry texts such as paths to the interpreter
// without writing them into its command line, where its percent expansion would reach them.
using Variables = std::vector<std::pair<std::wstring, std::wstring>>;

// This process's environment with `variables` set, as the block that CreateProcessW takes with
// CREATE_UNICODE_ENVIRONMENT.
std::wstring environment_block(const Variables& variables);

struct Started {
  DWORD error = ERROR_SUCCESS;  // why the process could not be created
  bool ended = false;           // whether it ended within the wait
  DWORD exit_code = 0;          // when it ended
  bool ok() const noexcept { return error == ERROR_SUCCESS; }
};

// How a child starts besides its program and command line.
struct ChildOptions {
  const wchar_t* working_folder = nullptr;  // by default it inherits ours, which holds that folder open
  Variables variables;                      // set in its environment (environment_block)
};

// Every child inherits the three standard handles of this process where they are valid, and
// no other handle: they are passed through an explicit handle list, as inheritable copies
// that are closed again once the child exists. Without a valid standard handle the child
// inherits nothing.

// Creates the process and waits for it, at most `wait_ms` milliseconds (by default without a
// limit); one still running then is let go, `ended` false.
Started run_and_wait(const std::wstring& application, std::wstring command_line, DWORD creation_flags,
                     const ChildOptions& options = {}, DWORD wait_ms = INFINITE);

// Creates the process and lets it go: both handles are closed at once.
Started start_detached(const std::wstring& application, std::wstring command_line, DWORD creation_flags,
                       const ChildOptions& options = {});

}  // namespace kestrune::win
