#include "app/provision.hpp"

#include <windows.h>

#include "app/build_settings.hpp"
#include "win/error.hpp"
#include "win/files.hpp"
#include "win/process.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune {
namespace {

constexpr char kInfoCaption[] = "Kestrune Setup";
constexpr char kInfoText[] =
    "Устанавливается среда выполнения WebView2 (однократно).\n\n"
    "Это нужно для отрисовки интерфейса установщика. Подождите…";
constexpr char kUnpackFailed[] = "не удалось распаковать bootstrapper во TEMP: ";
constexpr char kStartFailed[] = "не удалось запустить bootstrapper: ";
constexpr char kExitedWith[] = "bootstrapper завершился с кодом ";
constexpr char kNoKeyAfterSuccess[] =
    "bootstrapper завершился с кодом 0, но ключ реестра не появился — возможно, требуется перезагрузка.";
constexpr char kFrameStart[] = "Не удалось установить WebView2-runtime.\n\n";
constexpr char kFrameManual[] = "\n\nУстановите его вручную: ";

// The temporary folder, ending with a backslash; empty (with the thread's last error set)
// when the system cannot tell.
std::wstring temp_folder() {
  // GetTempPath2W (newer systems) gives SYSTEM its own folder; otherwise the classic call.
  using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const auto temp_path_2 = reinterpret_cast<TempPathFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = temp_path_2 ? temp_path_2(MAX_PATH + 1, buffer) : ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length > MAX_PATH) ::SetLastError(ERROR_BUFFER_OVERFLOW);
  if (length == 0 || length > MAX_PATH) return {};
  return {buffer, length};
}

}  // namespace

void show_message_box(std::string_view caption, std::string_view text) {
  const std::wstring wide_caption = win::to_wide(caption);
  const std::wstring wide_text = win::to_wide(text);
  ::MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), MB_TOPMOST);
}

std::optional<std::string> webview2_version(std::span<const RuntimeKey> keys) {
  for (const RuntimeKey& key : keys) {
    if (auto version = recorded_runtime_version(key)) return version;
  }
  return std::nullopt;
}

std::wstring bootstrapper_path() {
  const std::wstring folder = temp_folder();
  return folder.empty() ? std::wstring() : folder + L"kestrune_webview2_setup.exe";
}

Status ensure_webview2(std::span<const std::uint8_t> bootstrapper, const MessageBoxFn& show,
                       std::span<const RuntimeKey> keys) {
  if (webview2_version(keys)) return {};
  show(kInfoCaption, kInfoText);

  // Without a temporary folder the file is not written anywhere else: a relative name would
  // land in the current folder (often Downloads) and be run from there.
  const std::wstring path = bootstrapper_path();
  if (path.empty()) return fail(kUnpackFailed + win::os_error_text(::GetLastError()));
  // A stale file of that name may be hidden or read-only: it is replaced all the same.
  if (const win::Written written = win::write_file(path, bootstrapper, 0); !written.ok()) {
    return fail(kUnpackFailed + win::os_error_text(written.stalled ? ERROR_WRITE_FAULT : written.error));
  }

  const win::Started run = win::run_and_wait(path, L"\"" + path + L"\" /silent /install", CREATE_NO_WINDOW);
  if (webview2_version(keys)) return {};

  std::string reason;
  if (!run.ok()) {
    reason = kStartFailed + win::os_error_text(run.error);
  } else if (run.exit_code != 0) {
    reason = kExitedWith + std::to_string(static_cast<std::int32_t>(run.exit_code)) + ".";
  } else {
    reason = kNoKeyAfterSuccess;
  }
  return fail(kFrameStart + reason + kFrameManual + build::kWebView2DownloadPage);
}

}  // namespace kestrune
