/*
 * Builds and inspects the setting the uninstaller tests run in. ScriptedPrompter gives the
 * uninstaller seams whose prompt records each box and answers from a prepared list, and whose
 * own-path query returns a fixed value; the boxes the tests expect are built here too.
 * install_product lays out files, shortcuts, user data and HKEY_CURRENT_USER keys the way an
 * installation would, and the expect_ helpers check what a removal left behind. Child starts a
 * program and ends it on destruction if it still runs, and start_launcher runs the sleeper under
 * the launcher's name. Links and mapped drives go through Wine's Unix entry points under Wine and
 * through Win32 otherwise.
 */
#include "uninstall/uninstall_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <thread>

#include "win/environment.hpp"
#include "win/process.hpp"

namespace kestrune::test {

// Google Test finds PrintTo by argument-dependent lookup and uses it when a Box comparison fails;
// std::dec restores decimal output after the hexadecimal type.
void PrintTo(const Box& box, std::ostream* out) {
  *out << "{caption \"" << narrow(box.caption) << "\", type 0x" << std::hex << box.type << std::dec << ", text \""
       << narrow(box.text) << "\"}";
}

// The prompt lambda captures this, so the prompter must outlive the returned seams; own_path is
// captured by value.
uninstall::Seams ScriptedPrompter::seams(std::optional<std::wstring> own_path) {
  return {
      [this](const wchar_t* text, const wchar_t* caption, UINT type) {
        shown_.push_back({text, caption, type});
        // The nth box gets the nth answer; a box past the prepared answers is a test failure and
        // is answered with IDCANCEL instead of reading beyond the list.
        if (shown_.size() > answers_.size()) {
          ADD_FAILURE() << "unexpected box " << narrow(text);
          return IDCANCEL;
        }
        return answers_[shown_.size() - 1];
      },
      [own_path] { return own_path; },
  };
}

Box not_installed_box() { return {L"Kestrune не установлен (запись в реестре не найдена).", L"Kestrune", 0x50040}; }

Box first_question(const std::wstring& folder) {
  return {L"Удалить Kestrune?\n\nПапка: " + folder + L"\n\nЭто действие необратимо.", L"Удаление Kestrune", 0x50024};
}

Box second_question() {
  return {
      L"Удалить также данные аккаунтов и настройки?\n\nБудут удалены локальные учётные данные Microsoft/Ely.by и "
      L"кэш.\n\nНажмите «Нет», чтобы сохранить данные для повторной установки.",
      L"Удаление Kestrune", 0x50124};
}

Box final_box() { return {L"Kestrune успешно удалён.", L"Kestrune", 0x50040}; }

// The key is opened for reading only, and any failure to open counts as absent.
bool key_exists(const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// Errors, a missing key among them, are ignored.
void delete_key(const std::wstring& path) { ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()); }

// ASSERT_ in a void helper returns from this helper only, so callers go on after a failure; the
// handle is closed before the status is checked so a failure leaks nothing.
void set_value(const std::wstring& key, const std::wstring& name, DWORD type, const std::vector<std::uint8_t>& data) {
  HKEY handle = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS)
      << narrow(key);
  const LSTATUS status = ::RegSetValueExW(handle, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  ::RegCloseKey(handle);
  ASSERT_EQ(status, ERROR_SUCCESS) << narrow(key) << " " << narrow(name);
}

void set_string(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
  set_value(key, name, REG_SZ, reg_sz_bytes(value));
}

void install_product(const FakeProfile& user, const std::wstring& folder,
                     const std::optional<std::wstring>& uninstaller) {
  make_folder(folder + L"\\logs");
  write_file(folder + L"\\" + product::kLauncherExe, "launcher");
  // Given a built uninstaller, it is copied in so it can really run; otherwise a placeholder file
  // takes its name.
  if (uninstaller) {
    copy_file(*uninstaller, folder + L"\\" + product::kUninstallerExe);
  } else {
    write_file(folder + L"\\" + product::kUninstallerExe, "uninstaller");
  }
  write_file(folder + L"\\logs\\latest.log", "log");

  make_folder(user.start_menu_folder());
  write_file(user.start_menu_link(), "link");
  make_folder(user.desktop_folder());
  write_file(user.desktop_link(), "link");
  make_folder(user.roaming_data() + L"\\accounts");
  write_file(user.roaming_data() + L"\\accounts\\sign-in.json", "{}");
  make_folder(user.local_data() + L"\\cache");
  write_file(user.local_data() + L"\\cache\\skin.png", "png");

  const std::wstring app = user.key(product::kAppKey), entry = user.key(product::kUninstallKey),
                     protocol = user.key(product::kProtocolKey);
  // The folder is stored both as the app key's default value and under the owned-folder value
  // name.
  set_string(app, L"", folder);
  set_string(app, product::kOwnedFolderValue, folder);
  set_string(entry, L"", product::kName);
  set_string(entry, L"DisplayName", product::kName);
  set_string(entry, L"UninstallString", L"\"" + folder + L"\\" + product::kUninstallerExe + L"\"");
  set_string(protocol, L"", product::kProtocolName);
  // An empty "URL Protocol" value is what marks the key as a URL protocol handler for Windows.
  set_string(protocol, L"URL Protocol", L"");
  set_string(user.key(product::kProtocolCommandKey), L"",
             L"\"" + folder + L"\\" + product::kLauncherExe + L"\" \"%1\"");
}

void expect_registration_removed(const FakeProfile& user) {
  EXPECT_FALSE(exists(user.start_menu_link()));
  // The desktop folder is not the product's, so it must outlive its link.
  EXPECT_FALSE(exists(user.start_menu_folder())) << "the emptied Start-menu folder goes";
  EXPECT_FALSE(exists(user.desktop_link()));
  EXPECT_TRUE(exists(user.desktop_folder()));
  // Every key listed in install::kOwnedKeys must be gone from HKEY_CURRENT_USER.
  for (const wchar_t* key : install::kOwnedKeys) EXPECT_FALSE(key_exists(user.key(key))) << narrow(key);
}

void expect_data(const FakeProfile& user, bool present) {
  EXPECT_EQ(exists(user.roaming_data() + L"\\accounts\\sign-in.json"), present);
  // Purging removes the data folders themselves, not only the files inside them.
  EXPECT_EQ(exists(user.roaming_data()), present);
  EXPECT_EQ(exists(user.local_data() + L"\\cache\\skin.png"), present);
  EXPECT_EQ(exists(user.local_data()), present);
}

// A path starting with '/' is taken as a Unix path and reached through drive Z:, for example
// "/src/a.cpp" becomes "Z:\src\a.cpp"; any other path is returned unchanged. Each byte is widened
// on its own, so only ASCII paths keep their meaning.
std::wstring source_path(std::string_view path) {
  std::wstring wide(path.begin(), path.end());
  if (wide.empty() || wide.front() != L'/') return wide;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + wide;
}

void make_folder(const std::wstring& path) {
  // The check parent > 2 keeps the recursion from creating a drive root: in "C:\a" the separator
  // is at index 2, so nothing above is made, while "C:\a\b" first makes "C:\a".
  const std::size_t parent = path.find_last_of(L'\\');
  if (parent != std::wstring::npos && parent > 2 && !exists(path.substr(0, parent)))
    make_folder(path.substr(0, parent));
  // A folder that already exists counts as success.
  if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    ADD_FAILURE() << "cannot create " << narrow(path);
  }
}

void copy_file(const std::wstring& from, const std::wstring& to) {
  if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    ADD_FAILURE() << "cannot copy " << narrow(from) << " to " << narrow(to) << ": " << ::GetLastError();
  }
}

// A missing folder yields an empty list; "." and ".." are dropped and the names sorted so
// comparisons do not depend on enumeration order.
std::vector<std::wstring> folder_entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

Child::Child(const std::wstring& program, const std::vector<std::wstring>& arguments, const wchar_t* working_folder) {
  // Each part is quoted so spaces in paths survive the command line.
  std::wstring line = win::quote_argument(program);
  for (const std::wstring& argument : arguments) line += L" " + win::quote_argument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // The program is passed as the application name, so no search path is consulted; on failure the
  // constructor returns before any handle is stored.
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, working_folder, &startup,
                        &info)) {
    ADD_FAILURE() << "cannot start " << narrow(line) << ": " << ::GetLastError();
    return;
  }
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
}

Child::~Child() {
  if (process_ == nullptr) return;
  // A child still running is ended with exit code 1 and waited for up to ten seconds before its
  // handle is closed.
  if (running()) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, 10000);
  }
  ::CloseHandle(process_);
}

// A zero-time wait returning WAIT_TIMEOUT means the process has not ended yet.
bool Child::running() const { return process_ != nullptr && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Child::wait(std::chrono::milliseconds timeout) {
  // nullopt both when the child never started and when it has not ended within the timeout.
  if (process_ == nullptr || ::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  return code;
}

Child start_launcher(const std::wstring& path) {
  // The sleeper is copied to the launcher's path, so a process runs from that file until it is
  // stopped.
  copy_file(built_program(L"uninstall_test_sleeper.exe"), path);
  return Child(path, {});
}

// Polls every 100 ms; the condition is checked at least once even with a zero timeout, and once
// the deadline has passed the result is false without a further check.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

namespace {

// Wine's own entry points: the Unix name of a path, and starting a Unix program.
using UnixName = char*(CDECL*)(const wchar_t*);
using Spawn = LONG(CDECL*)(char* const argv[], int wait);

// Null when kernel32 has no such export, as outside Wine.
UnixName wine_unix_name() {
  return reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// Runs a Unix program to its end; false when it cannot be started or fails.
bool run_unix(std::vector<std::string> arguments) {
  // With wait set to 1 the call blocks until the program ends, and 0 is taken as success.
  const auto spawn = reinterpret_cast<Spawn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
  if (spawn == nullptr) return false;
  std::vector<char*> argv;
  // argv points into arguments, a copy owned by this call, so the pointers stay valid until spawn
  // returns.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return spawn(argv.data(), 1) == 0;
}

std::optional<std::string> unix_path(const std::wstring& path) {
  const UnixName unix_name = wine_unix_name();
  if (unix_name == nullptr) return std::nullopt;
  char* name = unix_name(path.c_str());
  if (name == nullptr) return std::nullopt;
  std::string out = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return out;
}

}  // namespace

bool make_symlink(const std::wstring& link, const std::wstring& target, bool folder) {
  if (!running_under_wine()) {
    // The unprivileged-create flag lets links be made without the link privilege where Windows
    // allows it; exists then confirms the link is really there.
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && exists(link);
  }
  const std::optional<std::string> unix_target = unix_path(target), unix_link = unix_path(link);
  // Under Wine the link is made with ln -s as a real Unix link, so the folder flag plays no part.
  return unix_target && unix_link && run_unix({"ln", "-s", *unix_target, *unix_link}) && exists(link);
}

void remove_symlink(const std::wstring& link) {
  if (!running_under_wine()) {
    // A folder link is removed with RemoveDirectoryW and a file link with DeleteFileW; either
    // removes the link, not its target.
    if (!::RemoveDirectoryW(link.c_str())) ::DeleteFileW(link.c_str());  // Windows removes the link itself
    return;
  }
  // rm -f removes the Unix link itself; its result is ignored.
  if (const std::optional<std::string> unix_link = unix_path(link)) (void)run_unix({"rm", "-f", *unix_link});
}

MappedDrive::MappedDrive(const std::wstring& folder) {
  const DWORD taken = ::GetLogicalDrives();
  wchar_t letter = 0;
  // Bit n of GetLogicalDrives stands for drive 'A' + n, so R is bit 17; the first free letter from
  // R to Y is taken, and with none free root_ stays empty.
  for (wchar_t candidate = L'R'; candidate <= L'Y' && letter == 0; ++candidate) {
    if (!(taken & (1u << (candidate - L'A')))) letter = candidate;
  }
  if (letter == 0) return;
  const std::wstring device = std::wstring(1, letter) + L":";
  if (running_under_wine()) {
    // Wine's drives are the links in the prefix's dosdevices folder.
    const std::optional<std::wstring> prefix = win::environment_value(L"WINEPREFIX");
    const std::optional<std::string> target = unix_path(folder);
    if (!prefix || !target) return;
    // Wine names the link after the lower-case letter: for R this gives the link "r:" in the
    // prefix's dosdevices folder.
    unix_link_ = narrow(*prefix) + "/dosdevices/" + static_cast<char>(letter - L'A' + 'a') + ":";
    if (!run_unix({"ln", "-s", *target, unix_link_})) {
      unix_link_.clear();
      return;
    }
  } else if (!::DefineDosDeviceW(0, device.c_str(), folder.c_str())) {
    return;
  }
  // root_ is set only once the mapping exists, for example "R:\", and the destructor takes an
  // empty root_ as nothing to undo.
  root_ = device + L"\\";
}

MappedDrive::~MappedDrive() {
  if (root_.empty()) return;
  if (!unix_link_.empty()) {
    (void)run_unix({"rm", "-f", unix_link_});
  } else {
    // The device name is the letter and colon, the first two characters of root_.
    const std::wstring device = root_.substr(0, 2);
    ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, device.c_str(), nullptr);
  }
}

}  // namespace kestrune::test
