#pragma once
// What the install tests share: a user profile of their own, the product's real registry
// keys saved and cleared, a recorder of progress events, and readers for what an
// installation leaves behind.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/commands.hpp"
#include "install/install.hpp"
#include "support/test_support.hpp"

namespace kestrune::test {

inline constexpr wchar_t kAppKey[] = L"Software\\Kestrune\\Kestrune";
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune";
inline constexpr wchar_t kSchemeKey[] = L"Software\\Classes\\kestrune";

// Records the progress events as (phase, pct).
class Events final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) noexcept override;
  std::vector<std::pair<std::string, int>> seen;
  std::vector<std::string> names;  // the event names, all "install_progress"
};

// The first `count` phases, as a run that got that far reports them.
std::vector<std::pair<std::string, int>> first_phases(std::size_t count);

// A throwaway user profile: APPDATA, LOCALAPPDATA and USERPROFILE point into a fresh folder,
// and the product's keys under HKEY_CURRENT_USER are saved, cleared, and put back at the end.
class Profile {
 public:
  Profile();
  ~Profile();
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  const std::wstring& home() const { return home_.path(); }
  std::wstring appdata() const { return home_ / L"AppData\\Roaming"; }
  std::wstring start_menu_dir() const { return appdata() + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrune"; }
  std::wstring start_menu_link() const { return start_menu_dir() + L"\\Kestrune.lnk"; }
  std::wstring desktop_link() const { return home() + L"\\Desktop\\Kestrune.lnk"; }

 private:
  TempDir home_;
  EnvOverride appdata_, local_, profile_;
  KeyBackup vendor_, uninstall_, scheme_;
};

// The build's carried payloads, and the test binary's own inputs.
install::Carried carried();
std::span<const std::uint8_t> launcher_input();   // what the build compressed
std::span<const std::uint8_t> sample_launcher();  // records how it was started
std::vector<std::uint8_t> bytes(std::span<const std::uint8_t> span);
std::string read_text(const std::wstring& path);

// zstd frames made here (level 3, content size present).
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> pseudo_random(std::size_t size, std::uint32_t seed);

// Every value below a key, by "subkey\name" (the default value's name is empty).
std::map<std::wstring, RawValue> registry_tree(const std::wstring& path);
// A REG_DWORD as stored.
std::vector<std::uint8_t> dword_bytes(std::uint32_t value);
std::wstring reg_text(const RawValue& value);  // a REG_SZ's text without its NUL

// What a shell link says about itself, read back through the shell link object.
struct LinkFacts {
  std::wstring target, working_folder, description, icon;
  int icon_index = -1;
  HRESULT id_read = E_FAIL;  // reading the application user model identifier
  std::wstring id;
};
LinkFacts read_link(const std::wstring& path);

// The sample launcher's record of its start, once it is complete.
struct LaunchRecord {
  std::wstring exe, cwd, command_line;
  std::vector<std::wstring> args;
};
std::optional<LaunchRecord> wait_for_record(const std::wstring& folder, std::chrono::milliseconds timeout);
std::wstring record_path(const std::wstring& folder);

// A Linux folder prepared by host-fixtures.sh, as Wine reaches it (Z:\...).
std::optional<std::wstring> host_fixture(const wchar_t* name);

}  // namespace kestrune::test
