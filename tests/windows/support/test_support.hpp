#pragma once
// Fixtures for tests against the real Windows API (Wine's in CI): throwaway folders,
// registry keys and environment variables, each restored or removed afterwards.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/raii.hpp"

namespace kestrune::test {

// A fresh folder under %TEMP%, removed with everything in it at the end (never through a
// link). With KESTRUNE_KEEP_FAILED=1 the folder of a test that failed stays, and its path is
// printed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(std::wstring_view name) const;

 private:
  std::wstring path_;
};

// A fresh key under HKCU\Software\KestruneTests, deleted with its tree at the end.
class TempKey {
 public:
  TempKey();
  ~TempKey();
  TempKey(const TempKey&) = delete;
  TempKey& operator=(const TempKey&) = delete;
  HKEY get() const { return key_.get(); }
  const std::wstring& path() const { return path_; }  // relative to HKEY_CURRENT_USER

 private:
  std::wstring path_;
  win::UniqueKey key_;
};

// Sets (or, with nullopt, removes) an environment variable for the scope.
class EnvOverride {
 public:
  EnvOverride(const wchar_t* name, std::optional<std::wstring> value);
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> saved_;
};

// Saves a registry key's whole tree under HKCU and puts it back at the end, so a test may
// write the product's real keys.
class KeyBackup {
 public:
  explicit KeyBackup(std::wstring path);
  ~KeyBackup();
  KeyBackup(const KeyBackup&) = delete;
  KeyBackup& operator=(const KeyBackup&) = delete;

 private:
  std::wstring path_;
  std::wstring saved_;  // temporary key holding the copy, empty when there was none
};

std::vector<std::uint8_t> read_file(const std::wstring& path);
void write_file(const std::wstring& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::wstring& path, std::string_view text);
bool exists(const std::wstring& path);
std::string narrow(std::wstring_view w);  // for test messages
std::wstring unique_name(std::wstring_view prefix);
// Wine, or real Windows.
bool running_under_wine();
// A program built beside the running test, e.g. built_program(L"uninstall.exe").
std::wstring built_program(std::wstring_view name);

// Registry value exactly as stored.
struct RawValue {
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> data;
  bool present = false;
};
RawValue read_raw(HKEY root, const std::wstring& path, const std::wstring& name);
std::vector<std::uint8_t> reg_sz_bytes(std::wstring_view text);  // UTF-16LE plus one NUL
// The names of the sub-keys of HKCU\`path`, sorted; none when it cannot be opened.
std::vector<std::wstring> key_names(const std::wstring& path);

}  // namespace kestrune::test
