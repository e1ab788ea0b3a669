#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "support/test_support.hpp"
#include "win/registry.hpp"

namespace kestrune::win {
namespace {

using test::TempKey;

void set(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  ASSERT_EQ(::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

TEST(ReadRegistryString, ReadsEveryTextTypeByTheRules) {
  TempKey key;
  struct Case {
    const char* name;
    DWORD type;
    std::u16string data;     // stored as these UTF-16 units (NULs included)
    std::size_t drop_bytes;  // bytes cut from the end of the stored data
    const char* expected;
  };
  const Case cases[] = {
      {"sz", REG_SZ, std::u16string(u"C:\\Игры\\Kestrune\0", 17), 0, "C:\\Игры\\Kestrune"},
      {"sz without nul", REG_SZ, u"abc", 0, "abc"},
      {"several trailing nuls", REG_SZ, std::u16string(u"abc\0\0\0", 6), 0, "abc"},
      {"expand not expanded", REG_EXPAND_SZ, std::u16string(u"%LOCALAPPDATA%\\Kestrune\0", 24), 0,
       "%LOCALAPPDATA%\\Kestrune"},
      {"multi joined by line feeds", REG_MULTI_SZ, std::u16string(u"one\0two\0\0", 9), 0, "one\ntwo"},
      {"multi with empty inner", REG_MULTI_SZ, std::u16string(u"a\0\0b\0\0", 6), 0, "a\n\nb"},
      {"odd last byte ignored", REG_SZ, u"xyz", 1, "xy"},
      {"lone surrogate", REG_SZ, std::u16string(u"a\xD800\0", 3), 0, "a\xEF\xBF\xBD"},
      {"spaces kept", REG_SZ, std::u16string(u"  C:\\K  \0", 9), 0, "  C:\\K  "},
      {"empty", REG_SZ, std::u16string(u"\0", 1), 0, ""},
  };
  for (const auto& c : cases) {
    const std::wstring name = L"v-" + std::wstring(c.name, c.name + std::strlen(c.name));
    set(key.get(), name.c_str(), c.type, c.data.data(), static_cast<DWORD>(c.data.size() * 2 - c.drop_bytes));
    const RegistryString value = read_registry_string(key.get(), test::narrow(name));
    EXPECT_EQ(value.error, static_cast<DWORD>(ERROR_SUCCESS)) << c.name;
    EXPECT_EQ(value.text, c.expected) << c.name;
  }
}

TEST(ReadRegistryString, GrowsBeyondTheFirstBuffer) {
  TempKey key;
  std::u16string big;
  for (int i = 0; i < 3000; ++i) big += static_cast<char16_t>(u'А' + i % 32);
  big += u'\0';
  set(key.get(), L"big", REG_SZ, big.data(), static_cast<DWORD>(big.size() * 2));
  const RegistryString value = read_registry_string(key.get(), "big");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.text.size(), 6000u);  // 3000 Cyrillic letters, two bytes each in UTF-8
  EXPECT_EQ(value.text.substr(0, 4), "АБ");
}

TEST(ReadRegistryString, ReportsErrorsAsCodes) {
  TempKey key;
  const DWORD number = 7;
  set(key.get(), L"dword", REG_DWORD, &number, sizeof(number));
  set(key.get(), L"binary", REG_BINARY, "ab", 2);
  EXPECT_EQ(read_registry_string(key.get(), "dword").error, static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
  EXPECT_EQ(read_registry_string(key.get(), "binary").error, static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
  EXPECT_EQ(read_registry_string(key.get(), "missing").error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(read_registry_string(key.get(), "").error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  const wchar_t folder[] = L"D:\\Kestrune";
  set(key.get(), nullptr, REG_SZ, folder, sizeof(folder));
  EXPECT_EQ(read_registry_string(key.get(), "").text, "D:\\Kestrune");  // the default value
}

TEST(ReadNonblankString, TreatsBlankAndNonTextAsAbsent) {
  TempKey key;
  const std::wstring path = key.path();
  EXPECT_FALSE(read_nonblank_string(HKEY_CURRENT_USER, (path + L"\\missing").c_str(), "").has_value());
  EXPECT_FALSE(read_nonblank_string(HKEY_CURRENT_USER, path.c_str(), "").has_value());
  const wchar_t blank[] = L" \t\u3000";
  set(key.get(), nullptr, REG_SZ, blank, sizeof(blank));
  EXPECT_FALSE(read_nonblank_string(HKEY_CURRENT_USER, path.c_str(), "").has_value());
  const DWORD number = 1;
  set(key.get(), nullptr, REG_DWORD, &number, sizeof(number));
  EXPECT_FALSE(read_nonblank_string(HKEY_CURRENT_USER, path.c_str(), "").has_value());
  const wchar_t folder[] = L" C:\\K ";
  set(key.get(), nullptr, REG_SZ, folder, sizeof(folder));
  EXPECT_EQ(read_nonblank_string(HKEY_CURRENT_USER, path.c_str(), ""), " C:\\K ");
}

TEST(ReadRegistryPath, KeepsTheUnitsExactlyAsStored) {
  TempKey key;
  std::wstring big;
  for (int i = 0; i < 3000; ++i) big += static_cast<wchar_t>(L'А' + i % 32);
  struct Case {
    const char* name;
    DWORD type;
    std::wstring data;  // stored as these units (NULs included)
    std::optional<std::wstring> expected;
  };
  const Case cases[] = {
      // An unpaired surrogate names its own folder; through UTF-8 it would become U+FFFD.
      {"lone surrogate", REG_SZ, std::wstring(L"C:\\K\xD800x\0", 7), std::wstring(L"C:\\K\xD800x", 6)},
      {"cyrillic", REG_SZ, std::wstring(L"C:\\Игры\0", 8), L"C:\\Игры"},
      {"untrimmed", REG_SZ, std::wstring(L" C:\\K \0", 7), L" C:\\K "},
      {"up to the first nul", REG_SZ, std::wstring(L"C:\\K\0D:\\L\0", 10), L"C:\\K"},
      {"without nul", REG_SZ, L"C:\\K", L"C:\\K"},
      {"empty", REG_SZ, std::wstring(L"\0", 1), L""},
      {"beyond the first buffer", REG_SZ, big + L'\0', big},
      {"expand", REG_EXPAND_SZ, std::wstring(L"%TEMP%\0", 7), std::nullopt},
      {"multi", REG_MULTI_SZ, std::wstring(L"C:\\K\0\0", 6), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::wstring name(c.name, c.name + std::strlen(c.name));
    set(key.get(), name.c_str(), c.type, c.data.data(), static_cast<DWORD>(c.data.size() * sizeof(wchar_t)));
    EXPECT_EQ(read_registry_path(key.get(), name.c_str()), c.expected) << c.name;
  }
  EXPECT_EQ(read_registry_path(key.get(), L"missing"), std::nullopt);
}

TEST(ReadNonblankPath, IsTheNonblankStringInUtf16) {
  TempKey key;
  const std::wstring path = key.path();
  EXPECT_FALSE(read_nonblank_path(HKEY_CURRENT_USER, (path + L"\\missing").c_str(), L"").has_value());
  EXPECT_FALSE(read_nonblank_path(HKEY_CURRENT_USER, path.c_str(), L"").has_value());
  const wchar_t blank[] = L" \t\u3000";
  set(key.get(), nullptr, REG_SZ, blank, sizeof(blank));
  EXPECT_FALSE(read_nonblank_path(HKEY_CURRENT_USER, path.c_str(), L"").has_value());
  const DWORD number = 1;
  set(key.get(), nullptr, REG_DWORD, &number, sizeof(number));
  EXPECT_FALSE(read_nonblank_path(HKEY_CURRENT_USER, path.c_str(), L"").has_value());
  const wchar_t folder[] = L" C:\\Игры\xDC00 ";
  set(key.get(), nullptr, REG_SZ, folder, sizeof(folder));
  EXPECT_EQ(read_nonblank_path(HKEY_CURRENT_USER, path.c_str(), L""), std::wstring(folder));
  const wchar_t expandable[] = L"%LOCALAPPDATA%\\K";
  set(key.get(), nullptr, REG_EXPAND_SZ, expandable, sizeof(expandable));
  EXPECT_EQ(read_nonblank_path(HKEY_CURRENT_USER, path.c_str(), L""), std::wstring(expandable));
}

}  // namespace
}  // namespace kestrune::win
