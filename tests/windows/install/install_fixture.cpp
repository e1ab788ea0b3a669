/*
 * Helpers for the install tests: a progress-event recorder, payload and input accessors, zstd
 * compression and deterministic test bytes, and readers for what an installation leaves behind.
 * registry_tree walks a key recursively into a flat map of raw values, and reg_text decodes those
 * values. read_link opens a shell link through COM inside its own apartment. wait_for_record polls
 * for the sample launcher's record file and parses its "key: value" lines in a fixed order.
 */
#include "install/install_fixture.hpp"

#include <gtest/gtest.h>

#include <objbase.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <thread>

#include <zstd.h>

#include "install/test_inputs.h"
#include "payload/payload.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune::test {

// A missing or mistyped "phase" or "pct" key is caught and turned into a test failure, since
// nothing may escape a noexcept function.
void Events::emit(std::string_view event, const Json& payload) noexcept {
  try {
    names.emplace_back(event);
    seen.emplace_back(payload.at("phase").get<std::string>(), payload.at("pct").get<int>());
  } catch (...) {
    ADD_FAILURE() << "malformed progress event";
  }
}

// Takes the first count entries of kPhases as (text, pct) pairs; count must not exceed the table.
std::vector<std::pair<std::string, int>> first_phases(std::size_t count) {
  std::vector<std::pair<std::string, int>> out;
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(std::string(kPhases[i].text), kPhases[i].pct);
  return out;
}

install::Payloads carried() { return {launcher_payload(), uninstaller_image()}; }
std::span<const std::uint8_t> launcher_input() { return embedded_resource(TEST_RES_LAUNCHER_INPUT); }
std::span<const std::uint8_t> sample_launcher() { return embedded_resource(TEST_RES_SAMPLE_LAUNCHER); }
std::vector<std::uint8_t> bytes(std::span<const std::uint8_t> span) { return {span.begin(), span.end()}; }

std::string read_text(const std::wstring& path) {
  const std::vector<std::uint8_t> raw = read_file(path);
  return {raw.begin(), raw.end()};
}

// The buffer is sized by ZSTD_compressBound and then shrunk to the frame; on error the result is
// empty and a failure is recorded.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(ZSTD_compressBound(data.size()));
  const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  EXPECT_FALSE(ZSTD_isError(size)) << ZSTD_getErrorName(size);
  out.resize(ZSTD_isError(size) ? 0 : size);
  return out;
}

// A linear congruential step whose top byte becomes each output byte, so the same size and seed
// always give the same bytes.
std::vector<std::uint8_t> pseudo_random(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> out(size);
  for (auto& byte : out) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

namespace {

// Values are read in two passes: first with no buffer to learn the type and size, then into a
// buffer of that size. The name length must be reset before the second call because the first one
// overwrites it. Subkeys recurse with the prefix "sub\", so nested values are keyed like
// "a\b\name".
void collect(HKEY key, const std::wstring& prefix, std::map<std::wstring, RawValue>& out) {
  wchar_t name[16384];
  for (DWORD i = 0;; ++i) {
    DWORD length = 16384, type = 0, size = 0;
    if (::RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    RawValue value;
    value.type = type;
    value.data.resize(size);
    length = 16384;
    ::RegEnumValueW(key, i, name, &length, nullptr, &value.type, value.data.data(), &size);
    value.data.resize(size);
    value.present = true;
    out[prefix + name] = std::move(value);
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    wchar_t sub[256];
    if (::RegEnumKeyExW(key, i, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    win::UniqueKey child;
    if (::RegOpenKeyExW(key, sub, 0, KEY_READ, child.put()) == ERROR_SUCCESS) {
      collect(child.get(), prefix + sub + L"\\", out);
    } else {
      child.release();
    }
  }
}

// Expects "key: value" at from. On a mismatch it returns a marker starting with \x1A, which no
// real value equals, and leaves from unmoved. Otherwise from moves past the newline, or to the end
// for a last line with none.
std::wstring field(const std::string& record, std::string_view key, std::size_t& from) {
  const std::string prefix = std::string(key) + ": ";
  if (record.compare(from, prefix.size(), prefix) != 0) return L"\x1A(missing " + win::to_wide(key) + L")";
  const std::size_t end = record.find('\n', from);
  const std::wstring value = win::to_wide(record.substr(from + prefix.size(), end - from - prefix.size()));
  from = end == std::string::npos ? record.size() : end + 1;
  return value;
}

}  // namespace

std::map<std::wstring, RawValue> registry_tree(const std::wstring& path) {
  std::map<std::wstring, RawValue> out;
  win::UniqueKey key;
  // A key that cannot be opened gives an empty map.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return out;
  collect(key.get(), L"", out);
  return out;
}

// Least significant byte first: 0x01020304 becomes 04 03 02 01.
std::vector<std::uint8_t> dword_bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Decodes pairs of bytes as little-endian UTF-16 units; an odd last byte is dropped by the
// halving, and one trailing NUL is removed.
std::wstring reg_text(const RawValue& value) {
  std::wstring text(value.data.size() / 2, L'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<wchar_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
  }
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// Each failure records a test failure and returns the defaults: empty texts, icon_index -1 and
// id_read E_FAIL.
LinkFacts read_link(const std::wstring& path) {
  const win::ComApartment com;
  LinkFacts facts;
  win::ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()))) {
    ADD_FAILURE() << "no shell link object";
    return facts;
  }
  win::ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) || FAILED(file->Load(path.c_str(), STGM_READ))) {
    ADD_FAILURE() << "cannot load " << narrow(path);
    return facts;
  }
  wchar_t text[MAX_PATH * 2];
  // The target as the link's item list names it. (Wine's GetPath answers from the link's
  // ANSI copy of the path, which turns letters outside the code page into '?'.)
  PIDLIST_ABSOLUTE items = nullptr;
  if (SUCCEEDED(link->GetIDList(&items)) && items != nullptr) {
    if (::SHGetPathFromIDListW(items, text)) facts.target = text;
    ::CoTaskMemFree(items);
  }
  if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2))) facts.working_folder = text;
  if (SUCCEEDED(link->GetDescription(text, MAX_PATH * 2))) facts.description = text;
  if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 2, &facts.icon_index))) facts.icon = text;

  win::ComPtr<IPropertyStore> properties;
  // id_read ends up holding the HRESULT of the last step tried. The id is accepted as either a
  // BSTR or a wide string.
  facts.id_read = link->QueryInterface(IID_IPropertyStore, properties.put_void());
  if (SUCCEEDED(facts.id_read)) {
    constexpr PROPERTYKEY kId{{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
    win::UniquePropVariant value;
    facts.id_read = properties->GetValue(kId, value.get());
    if (SUCCEEDED(facts.id_read) && (*value).vt == VT_BSTR && (*value).bstrVal != nullptr) facts.id = (*value).bstrVal;
    if (SUCCEEDED(facts.id_read) && (*value).vt == VT_LPWSTR && (*value).pwszVal != nullptr)
      facts.id = (*value).pwszVal;
  }
  return facts;
}

std::wstring record_path(const std::wstring& folder) { return folder + L"\\" + KESTRUNE_LAUNCHER_RECORD; }

// Polls every 50 ms until the file appears or the timeout passes. It then reads exe, cwd and
// command-line in that order, and every remaining line as an arg.
std::optional<LaunchRecord> wait_for_record(const std::wstring& folder, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  const std::wstring path = record_path(folder);
  while (!exists(path)) {
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::vector<std::uint8_t> raw = read_file(path);
  const std::string record(raw.begin(), raw.end());
  LaunchRecord out;
  std::size_t at = 0;
  out.exe = field(record, "exe", at);
  out.cwd = field(record, "cwd", at);
  out.command_line = field(record, "command-line", at);
  while (at < record.size()) out.args.push_back(field(record, "arg", at));
  return out;
}

// Gives nullopt when KESTRUNE_HOST_FIXTURES is unset. Otherwise the Unix folder is reached through
// Z: with its slashes flipped.
std::optional<std::wstring> host_fixture(const wchar_t* name) {
  const char* unix_dir = std::getenv("KESTRUNE_HOST_FIXTURES");
  if (unix_dir == nullptr) return std::nullopt;
  std::wstring path = L"Z:" + win::to_wide(unix_dir) + L"/" + name;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

}  // namespace kestrune::test
