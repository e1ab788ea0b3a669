/*
 * Implements the fixtures and helpers that the Windows tests share. TempDir, TempKey, EnvOverride
 * and KeyBackup each make one change when constructed and undo it in their destructor: a folder
 * under the temp path, a key under HKCU, an environment variable, and a saved copy of a registry
 * tree. unique_name supplies the folder and key names. Setup failures are reported with
 * ADD_FAILURE rather than thrown, so the test goes on and is marked failed. The file and registry
 * helpers return empty or absent results on failure, and the tests compare those directly.
 */
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "win/environment.hpp"
#include "win/files.hpp"
#include "win/raii.hpp"
#include "win/registry.hpp"
#include "win/text.hpp"

namespace kestrune::test {
namespace {

// Whether a failed test's folder is to stay for a look (KESTRUNE_KEEP_FAILED=1).
bool keep_failed_folders() { return win::environment_value(L"KESTRUNE_KEEP_FAILED") == std::wstring(L"1"); }

}  // namespace

std::wstring unique_name(std::wstring_view prefix) {
  // The static atomic counter makes names from one process differ even within one tick, and each
  // concurrent call gets its own number; the process id separates parallel test processes.
  static std::atomic<unsigned> counter{0};
  return std::wstring(prefix) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(counter++);
}

// The Wine ntdll exports wine_get_version and the Windows one does not, so a non-null address
// means Wine.
bool running_under_wine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::wstring built_program(std::wstring_view name) {
  const std::wstring path = win::executable_path().value_or(L"");
  // When the path has no backslash (or is empty because value_or supplied ""), rfind gives npos,
  // npos + 1 wraps to 0, and the result is the bare name.
  return path.substr(0, path.rfind(L'\\') + 1) + std::wstring(name);
}

TempDir::TempDir() {
  wchar_t temp[MAX_PATH + 1];
  // n excludes the terminating NUL, and the temp path ends in a backslash, so the unique name is
  // appended without a separator.
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  path_ = std::wstring(temp, n) + unique_name(L"kestrune-test");
  if (!::CreateDirectoryW(path_.c_str(), nullptr)) ADD_FAILURE() << "cannot create " << narrow(path_);
}

TempDir::~TempDir() {
  // The folder is kept only when the current test has failed and the variable is exactly "1".
  if (::testing::Test::HasFailure() && keep_failed_folders()) {
    std::fprintf(stderr, "kept the failed test's folder %s\n", narrow(path_).c_str());
    return;
  }
  // Nothing through a link: under Wine a link made on the Unix side stays (its target too).
  (void)win::remove_tree(path_);
}

std::wstring TempDir::operator/(std::wstring_view name) const { return path_ + L"\\" + std::wstring(name); }

TempKey::TempKey() : path_(L"Software\\KestruneTests\\" + unique_name(L"key")) {
  win::CreatedKey created = win::create_key(HKEY_CURRENT_USER, path_.c_str());
  if (!created.key) ADD_FAILURE() << "cannot create HKCU\\" << narrow(path_);
  key_ = std::move(created.key);
}

TempKey::~TempKey() {
  // The handle is closed first, so no handle of this object stays open on the tree being deleted.
  key_.reset();
  ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

// saved_ is nullopt when the variable was unset, so the destructor removes it again rather than
// setting it to an empty value.
EnvOverride::EnvOverride(const wchar_t* name, std::optional<std::wstring> value)
    : name_(name), saved_(win::environment_value(name)) {
  ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

EnvOverride::~EnvOverride() { ::SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr); }

KeyBackup::KeyBackup(std::wstring path) : path_(std::move(path)) {
  const win::UniqueKey key = win::open_key_for_read(HKEY_CURRENT_USER, path_.c_str());
  // With no key to back up, saved_ stays empty, and the destructor only deletes what the test
  // created.
  if (!key) return;
  saved_ = L"Software\\KestruneTests\\" + unique_name(L"backup");
  const win::CreatedKey copy = win::create_key(HKEY_CURRENT_USER, saved_.c_str());
  if (copy.key) ::RegCopyTreeW(key.get(), nullptr, copy.key.get());
}

KeyBackup::~KeyBackup() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  if (saved_.empty()) return;
  {
    const win::UniqueKey from = win::open_key_for_read(HKEY_CURRENT_USER, saved_.c_str());
    // The inner block closes both handles before the backup tree is deleted.
    const win::CreatedKey to = from ? win::create_key(HKEY_CURRENT_USER, path_.c_str()) : win::CreatedKey{};
    if (to.key) ::RegCopyTreeW(from.get(), nullptr, to.key.get());
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, saved_.c_str());
}

std::vector<std::uint8_t> read_file(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  // The share modes let the file be read while another handle has it open for writing or deletion.
  const win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
  if (!file) return bytes;
  std::uint8_t chunk[65536];
  DWORD got = 0;
  // Reading stops at end of file (0 bytes) or on a failed read. A missing file gives an empty
  // vector, just like an empty file.
  while (::ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  return bytes;
}

void write_file(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  DWORD written = 0;
  {
    const win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // ASSERT_* returns only from write_file, not from the calling test; the block closes the file
    // before the size is checked.
    ASSERT_TRUE(file) << narrow(path);
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  ASSERT_EQ(written, bytes.size());
}

void write_file(const std::wstring& path, std::string_view text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string narrow(std::wstring_view w) { return win::to_utf8(w); }

RawValue read_raw(HKEY root, const std::wstring& path, const std::wstring& name) {
  RawValue out;
  const win::UniqueKey key = win::open_key_for_read(root, path.c_str());
  if (!key) return out;
  DWORD size = 0;
  // The first query, with no buffer, gets the size; the second fills the buffer and reports the
  // size actually written.
  if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &out.type, nullptr, &size) == ERROR_SUCCESS) {
    out.data.resize(size);
    if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &out.type, out.data.data(), &size) == ERROR_SUCCESS) {
      out.data.resize(size);
      out.present = true;
    }
  }
  return out;
}

std::vector<std::wstring> key_names(const std::wstring& path) {
  std::vector<std::wstring> names;
  const win::UniqueKey key = win::open_key_for_read(HKEY_CURRENT_USER, path.c_str());
  if (!key) return names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // length is reset on each pass because RegEnumKeyExW overwrites it with the name's length. Any
    // error, including ERROR_NO_MORE_ITEMS, ends the loop.
    DWORD length = 256;
    if (::RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  // Sorting makes comparisons independent of enumeration order.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> reg_sz_bytes(std::wstring_view text) {
  std::vector<std::uint8_t> out;
  for (wchar_t c : text) {
    // Low byte first, so L"A" (0x0041) followed by the terminator becomes 41 00 00 00.
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

}  // namespace kestrune::test
