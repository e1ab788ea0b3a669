// The sample launcher, carried by development builds in place of the real one. It records how
// it was started (its own path, working folder, raw command line and arguments) in a file
// beside itself, so that tests can see exactly what started it. With the argument
// --stay-running it then keeps running, as a real launcher would, until something ends it.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <string_view>

namespace {

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring own_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

std::wstring working_folder() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(size, L'\0');
  folder.resize(::GetCurrentDirectoryW(size, folder.data()));
  return folder;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring exe = own_path();
  std::string record = "exe: " + utf8(exe) + "\n";
  record += "cwd: " + utf8(working_folder()) + "\n";
  record += "command-line: " + utf8(::GetCommandLineW()) + "\n";
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  bool stay = false;
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    record += "arg: " + utf8(argv[i]) + "\n";
    stay = stay || std::wstring_view(argv[i]) == L"--stay-running";
  }
  if (argv != nullptr) ::LocalFree(argv);

  // Written under another name and renamed, so a reader never sees half a record.
  const std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/") + 1);
  const std::wstring path = folder + KESTRUNE_LAUNCHER_RECORD;
  const std::wstring partial = path + L".partial";
  HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!ok || !::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;

  if (stay) ::Sleep(INFINITE);
  return 0;
}
