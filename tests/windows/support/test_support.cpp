#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "win/text.hpp"

namespace kestrune::test {
namespace {

void remove_tree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      // A link is left where it is: Wine follows a Unix link in every call that would remove it,
      // and would empty or delete its target outside the test's folder. A test that makes a
      // link removes it itself.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      const std::wstring child = path + L"\\" + name;
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(child);
      } else {
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::RemoveDirectoryW(path.c_str());
}

}  // namespace

std::wstring unique_name(std::wstring_view prefix) {
  static std::atomic<unsigned> counter{0};
  return std::wstring(prefix) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(counter++);
}

std::wstring built_program(std::wstring_view name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.rfind(L'\\') + 1) + std::wstring(name);
}

TempDir::TempDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  path_ = std::wstring(temp, n) + unique_name(L"kestrune-test");
  if (!::CreateDirectoryW(path_.c_str(), nullptr)) ADD_FAILURE() << "cannot create " << narrow(path_);
}

TempDir::~TempDir() { remove_tree(path_); }

std::wstring TempDir::operator/(std::wstring_view name) const { return path_ + L"\\" + std::wstring(name); }

TempKey::TempKey() : path_(L"Software\\KestruneTests\\" + unique_name(L"key")) {
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
      ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot create HKCU\\" << narrow(path_);
  }
}

TempKey::~TempKey() {
  if (key_) ::RegCloseKey(key_);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

EnvOverride::EnvOverride(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n > 0) {
    std::wstring current(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, current.data(), n);
    current.resize(got);
    saved_ = current;
  }
  ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

EnvOverride::~EnvOverride() { ::SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr); }

KeyBackup::KeyBackup(std::wstring path) : path_(std::move(path)) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  saved_ = L"Software\\KestruneTests\\" + unique_name(L"backup");
  HKEY copy = nullptr;
  ::RegCreateKeyExW(HKEY_CURRENT_USER, saved_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &copy, nullptr);
  ::RegCopyTreeW(key, nullptr, copy);
  ::RegCloseKey(copy);
  ::RegCloseKey(key);
}

KeyBackup::~KeyBackup() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  if (saved_.empty()) return;
  HKEY from = nullptr, to = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, saved_.c_str(), 0, KEY_READ, &from) == ERROR_SUCCESS &&
      ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr) ==
          ERROR_SUCCESS) {
    ::RegCopyTreeW(from, nullptr, to);
  }
  if (from) ::RegCloseKey(from);
  if (to) ::RegCloseKey(to);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, saved_.c_str());
}

std::vector<std::uint8_t> read_file(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  std::uint8_t chunk[65536];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  ::CloseHandle(file);
  return bytes;
}

void write_file(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(path);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

void write_file(const std::wstring& path, std::string_view text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string narrow(std::wstring_view w) { return win::to_utf8(w); }

RawValue read_raw(HKEY root, const std::wstring& path, const std::wstring& name) {
  RawValue out;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  DWORD size = 0;
  if (::RegQueryValueExW(key, name.c_str(), nullptr, &out.type, nullptr, &size) == ERROR_SUCCESS) {
    out.data.resize(size);
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &out.type, out.data.data(), &size) == ERROR_SUCCESS) {
      out.data.resize(size);
      out.present = true;
    }
  }
  ::RegCloseKey(key);
  return out;
}

std::vector<std::wstring> key_names(const std::wstring& path) {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (::RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  ::RegCloseKey(key);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> reg_sz_bytes(std::wstring_view text) {
  std::vector<std::uint8_t> out;
  for (wchar_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

}  // namespace kestrune::test
