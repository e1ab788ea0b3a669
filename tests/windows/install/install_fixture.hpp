#pragma once
// What the install tests share besides the fake profile (support/fake_profile.hpp): a
// recorder of progress events, the carried payloads, and readers for what an installation
// leaves behind.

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
#include "support/fake_profile.hpp"
#include "support/test_support.hpp"

namespace kestrune::test {

// Records the progress events as (phase, pct).
class Events final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) noexcept override;
  std::vector<std::pair<std::string, int>> seen;
  std::vector<std::string> names;  // the event names, all "install_progress"
};

// The first `count` phases, as a run that got that far reports them.
std::vector<std::pair<std::string, int>> first_phases(std::size_t count);

// The build's carried payloads, and the test binary's own inputs.
install::Payloads carried();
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
