// The setup program's entry: make sure the WebView2 runtime is there, then show the wizard
// until its window is closed.
#include <windows.h>

#include <string>

#include "app/commands.hpp"
#include "app/config.hpp"
#include "app/provision.hpp"
#include "payload/payload.hpp"
#include "shell/webview2_host.hpp"
#include "shell/window.hpp"

namespace {

constexpr char kErrorCaption[] = "Ошибка установки Kestrune";

[[noreturn]] void fail_fast() noexcept {
  // What __fastfail does: the kernel ends the process at once with STATUS_STACK_BUFFER_OVERRUN
  // (0xC0000409), running no handler and no clean-up.
  __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_FATAL_APP_EXIT) : "memory");
  __builtin_unreachable();
}

void write_to_stderr(const std::string& line) noexcept {
  // A windowed program's standard error is usually nothing at all; when it is something (a
  // terminal, a pipe), the line goes there.
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // First of all: installers are started from the Downloads folder, where a DLL named like a
  // system library may have been planted beside them; from now on DLLs come from the system
  // folder only (and, for the web view, from the runtime's own folder by full path).
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  kestrune::enable_per_monitor_dpi();

  if (auto ready = kestrune::ensure_webview2(kestrune::bootstrapper_image(), kestrune::show_message_box); !ready) {
    kestrune::show_message_box(kErrorCaption, ready.error());
    return 1;
  }

  kestrune::NativeCommands commands;
  auto shell = kestrune::run_webview2_shell(kestrune::kShellConfig, commands);
  if (!shell) {
    write_to_stderr("error while running kestrune installer: " + shell.error() + "\n");
    fail_fast();
  }
  return 0;
}
