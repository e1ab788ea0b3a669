#include "uninstall/uninstall.hpp"

#include <shellapi.h>

#include <string_view>

#include "core/product.hpp"
#include "install/launcher_processes.hpp"
#include "install/owned_folder_record.hpp"
#include "uninstall/guard.hpp"
#include "uninstall/removal.hpp"
#include "uninstall/self_delete.hpp"
#include "win/files.hpp"
#include "win/raii.hpp"
#include "win/registry.hpp"

namespace kestrune::uninstall {
namespace {

constexpr const wchar_t* kProductName = product::kName;
constexpr const wchar_t* kQuestionCaption = L"Удаление Kestrune";

constexpr UINT kInformation = MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST;
constexpr UINT kQuestion = MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST;
constexpr UINT kQuestionDefaultNo = kQuestion | MB_DEFBUTTON2;

constexpr const wchar_t* kNotInstalled = L"Kestrune не установлен (запись в реестре не найдена).";
constexpr const wchar_t* kRemoveData =
    L"Удалить также данные аккаунтов и настройки?\n\n"
    L"Будут удалены локальные учётные данные Microsoft/Ely.by и кэш.\n\n"
    L"Нажмите «Нет», чтобы сохранить данные для повторной установки.";
constexpr const wchar_t* kDone = L"Kestrune успешно удалён.";

std::wstring confirmation(const std::wstring& folder) {
  return L"Удалить Kestrune?\n\nПапка: " + folder + L"\n\nЭто действие необратимо.";
}

bool equals_ignoring_ascii_case(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool is_any_of(std::wstring_view argument, std::initializer_list<std::wstring_view> switches) {
  for (const std::wstring_view candidate : switches) {
    if (equals_ignoring_ascii_case(argument, candidate)) return true;
  }
  return false;
}

}  // namespace

Switches parse_switches(std::span<const std::wstring> arguments) {
  Switches switches;
  for (const std::wstring& argument : arguments) {
    if (is_any_of(argument, {L"/silent", L"--silent", L"/S", L"-S", L"/q", L"/quiet"})) switches.silent = true;
    if (is_any_of(argument, {L"/purge-data", L"--purge-data"})) switches.purge_data = true;
  }
  return switches;
}

std::vector<std::wstring> command_line_arguments() {
  int count = 0;
  const win::UniqueLocalMemory<wchar_t*> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!argv) return {};
  return std::vector<std::wstring>(argv.get() + (count > 0 ? 1 : 0), argv.get() + count);
}

Seams system_seams() {
  return {
      [](const wchar_t* text, const wchar_t* caption, UINT type) {
        return ::MessageBoxW(nullptr, text, caption, type);
      },
      win::executable_path,
  };
}

Outcome run(std::span<const std::wstring> arguments, const Seams& seams) {
  return run(arguments, seams, install::product_layout());
}

Outcome run(std::span<const std::wstring> arguments, const Seams& seams, const install::Layout& layout) {
  const Switches switches = parse_switches(arguments);

  // The folder exactly as stored: neither trimmed nor expanded. The key is closed on return.
  // Read as UTF-16: through UTF-8 an unpaired surrogate would become U+FFFD and name
  // another folder than the one the installation went to.
  const std::optional<std::wstring> stored =
      win::read_nonblank_text(layout.hive, layout.key(product::kAppKey).c_str(), L"");
  const std::optional<install::OwnedFolderRecord> owned_record = install::read_owned_folder_record(layout);
  if (!stored) {
    // The record without the folder is what a first installation leaves when it fails past
    // its folder step and is given up: nothing else would ever take that key away.
    if (owned_record) (void)::RegDeleteTreeW(layout.hive, layout.key(product::kAppKey).c_str());
    if (!switches.silent) seams.message_box(kNotInstalled, kProductName, kInformation);
    return Outcome::not_installed;
  }
  const std::wstring& folder = *stored;

  bool remove_data = switches.purge_data;
  if (!switches.silent) {
    if (seams.message_box(confirmation(folder).c_str(), kQuestionCaption, kQuestion) != IDYES) return Outcome::declined;
    remove_data = seams.message_box(kRemoveData, kQuestionCaption, kQuestionDefaultNo) == IDYES;
  }

  // A running launcher holds its file; it is stopped before anything is touched.
  install::end_launcher_processes();
  // Only the product's own folder is emptied, and never one of the system's or the user's
  // own: there only the product's files go, and the folder itself stays.
  const bool protected_folder = is_protected_folder(folder);
  const FolderClaim claim = claim_on_folder(folder, owned_record, protected_folder);
  remove_installation(layout, folder, seams.executable_path(), claim, remove_data);

  // The final box comes before the self-deletion starts: the command's short wait must begin
  // when this process is about to end, not while the user is still reading the box (a file
  // cannot be deleted while its program runs, so the uninstaller and its folder would stay).
  if (!switches.silent) seams.message_box(kDone, kProductName, kInformation);
  // The file goes by a name of its own, so that a new installation's uninstaller, written
  // into the folder while the command waits, stays. For a protected folder the self-deletion
  // deletes the uninstaller's file alone (an empty folder text leaves its folder removal out),
  // and so it does for a folder that now leads elsewhere.
  const bool keep_folder = protected_folder || claim == FolderClaim::nothing;
  const std::optional<std::wstring> own_path = seams.executable_path();
  if (const std::optional<std::wstring> aside = own_path ? set_aside(*own_path) : std::nullopt) {
    // A long own path went into the temporary folder: the folder may be empty already, and the
    // command could not reach it past the plain limit.
    if (!keep_folder) remove_folder_if_empty(folder);
    start_self_deletion(*aside, keep_folder ? std::wstring_view() : std::wstring_view(folder));
  }
  return Outcome::completed;
}

}  // namespace kestrune::uninstall
