/*
 * Tests the registry helpers against real values under HKEY_CURRENT_USER. Each test gets a
 * TempKey, whose path() is relative to HKEY_CURRENT_USER. Values are stored raw through
 * RegSetValueExW with exact byte counts, so missing terminators, stray NULs and odd lengths can be
 * set up. Each value is then read back through the helper under test, checking its text, absence
 * or error code. The write tests compare what was stored byte for byte through test::read_raw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "support/test_support.hpp"
#include "win/registry.hpp"

namespace kestrune::win {
namespace {

using test::TempKey;

// The size is in bytes, not UTF-16 units. A failed ASSERT here returns only from this helper, and
// the calling test goes on.
void set(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  ASSERT_EQ(::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

TEST(ReadRegistryText, ReadsEveryTextTypeByTheRules) {
  TempKey key;
  struct Case {
    const char* name;
    DWORD type;
    std::wstring data;       // stored as these UTF-16 units (NULs included)
    std::size_t drop_bytes;  // bytes cut from the end of the stored data
    std::wstring expected;
  };
  // A std::wstring built from a plain literal, such as L"abc", holds no NUL, so it is stored
  // without a terminator. Where the NUL matters, the length is given explicitly. For "odd last
  // byte ignored", L"xyz" is 6 bytes; cutting 1 leaves 5, and the half unit is dropped to give
  // "xy".
  const Case cases[] = {
      {"sz", REG_SZ, std::wstring(L"C:\\Игры\\Kestrune\0", 17), 0, L"C:\\Игры\\Kestrune"},
      {"sz without nul", REG_SZ, L"abc", 0, L"abc"},
      {"several trailing nuls", REG_SZ, std::wstring(L"abc\0\0\0", 6), 0, L"abc"},
      {"expand not expanded", REG_EXPAND_SZ, std::wstring(L"%LOCALAPPDATA%\\Kestrune\0", 24), 0,
       L"%LOCALAPPDATA%\\Kestrune"},
      {"multi joined by line feeds", REG_MULTI_SZ, std::wstring(L"one\0two\0\0", 9), 0, L"one\ntwo"},
      {"multi with empty inner", REG_MULTI_SZ, std::wstring(L"a\0\0b\0\0", 6), 0, L"a\n\nb"},
      {"odd last byte ignored", REG_SZ, L"xyz", 1, L"xy"},
      // Kept as the unit it is: through UTF-8 it would become U+FFFD and name another folder.
      {"lone surrogate", REG_SZ, std::wstring(L"a\xD800\0", 3), 0, L"a\xD800"},
      {"spaces kept", REG_SZ, std::wstring(L"  C:\\K  \0", 9), 0, L"  C:\\K  "},
      {"empty", REG_SZ, std::wstring(L"\0", 1), 0, L""},
  };
  for (const auto& c : cases) {
    // Each case gets its own value, named "v-" plus its ASCII name widened unit by unit, so no
    // case reads another's data.
    const std::wstring name = L"v-" + std::wstring(c.name, c.name + std::strlen(c.name));
    set(key.get(), name.c_str(), c.type, c.data.data(), static_cast<DWORD>(c.data.size() * 2 - c.drop_bytes));
    const RegistryText value = read_registry_text(key.get(), name.c_str());
    EXPECT_EQ(value.error, static_cast<DWORD>(ERROR_SUCCESS)) << c.name;
    EXPECT_EQ(value.text, c.expected) << c.name;
  }
}

// The value is 3000 units of the 32 letters А..Я repeated, stored as 6002 bytes with its NUL.
TEST(ReadRegistryText, GrowsBeyondTheFirstBuffer) {
  TempKey key;
  std::wstring big;
  for (int i = 0; i < 3000; ++i) big += static_cast<wchar_t>(L'А' + i % 32);
  set(key.get(), L"big", REG_SZ, big.c_str(), static_cast<DWORD>((big.size() + 1) * 2));
  const RegistryText value = read_registry_text(key.get(), L"big");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.text, big);
}

TEST(ReadRegistryText, ReportsErrorsAsCodes) {
  TempKey key;
  const DWORD number = 7;
  set(key.get(), L"dword", REG_DWORD, &number, sizeof(number));
  set(key.get(), L"binary", REG_BINARY, "ab", 2);
  EXPECT_EQ(read_registry_text(key.get(), L"dword").error, static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
  EXPECT_EQ(read_registry_text(key.get(), L"binary").error, static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
  // A missing value and a non-text value give different codes, so a caller can tell them apart.
  EXPECT_EQ(read_registry_text(key.get(), L"missing").error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // An empty name means the key's default value, which is not set yet at this point.
  EXPECT_EQ(read_registry_text(key.get(), L"").error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  const wchar_t folder[] = L"D:\\Kestrune";
  set(key.get(), nullptr, REG_SZ, folder, sizeof(folder));
  EXPECT_EQ(read_registry_text(key.get(), L"").text, L"D:\\Kestrune");  // the default value
}

TEST(ReadNonblankText, TreatsBlankAndNonTextAsAbsentAndKeepsTheRestAsStored) {
  TempKey key;
  const std::wstring path = key.path();
  // A missing key and a missing default value both read as absent, not as errors.
  EXPECT_FALSE(read_nonblank_text(HKEY_CURRENT_USER, (path + L"\\missing").c_str(), L"").has_value());
  EXPECT_FALSE(read_nonblank_text(HKEY_CURRENT_USER, path.c_str(), L"").has_value());
  // Space, tab and U+3000 make a value blank; such a value counts as absent.
  const wchar_t blank[] = L" \t\u3000";
  set(key.get(), nullptr, REG_SZ, blank, sizeof(blank));
  EXPECT_FALSE(read_nonblank_text(HKEY_CURRENT_USER, path.c_str(), L"").has_value());
  const DWORD number = 1;
  set(key.get(), nullptr, REG_DWORD, &number, sizeof(number));
  EXPECT_FALSE(read_nonblank_text(HKEY_CURRENT_USER, path.c_str(), L"").has_value());
  // Nonblank text comes back exactly as stored. Here the surrounding spaces and the lone low
  // surrogate stay.
  const wchar_t folder[] = L" C:\\Игры\xDC00 ";
  set(key.get(), nullptr, REG_SZ, folder, sizeof(folder));
  EXPECT_EQ(read_nonblank_text(HKEY_CURRENT_USER, path.c_str(), L""), std::wstring(folder));
  const wchar_t expandable[] = L"%LOCALAPPDATA%\\K";
  set(key.get(), nullptr, REG_EXPAND_SZ, expandable, sizeof(expandable));
  // REG_EXPAND_SZ is accepted here, and its %...% stays unexpanded.
  EXPECT_EQ(read_nonblank_text(HKEY_CURRENT_USER, path.c_str(), L""), std::wstring(expandable));
}

// Only REG_SZ counts as a path here: the expand and multi cases give nothing, not text. Reading
// stops at the first NUL, so "C:\K\0D:\L" yields "C:\K".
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

TEST(WriteRegistryValue, StoresTextWithItsNulAndNumbersAsDwords) {
  TempKey key;
  const std::wstring sub = key.path() + L"\\made\\below";
  // The "number" case shows a REG_DWORD stored little-endian: 0x01020304 becomes 4, 3, 2, 1. An
  // empty REG_SZ is stored as its NUL alone, two zero bytes.
  const struct {
    const wchar_t* name;
    RegistryValue value;
    DWORD type;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {L"", {REG_SZ, L"C:\\Игры"}, REG_SZ, test::reg_sz_bytes(L"C:\\Игры")},
      {L"empty", {REG_SZ, L""}, REG_SZ, {0, 0}},
      {L"lone surrogate", {REG_SZ, std::wstring(L"a\xD800")}, REG_SZ, test::reg_sz_bytes(std::wstring(L"a\xD800"))},
      {L"number", {REG_DWORD, {}, 0x01020304}, REG_DWORD, {4, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    // The key and its missing parent are made on the way.
    EXPECT_EQ(write_registry_value(HKEY_CURRENT_USER, sub.c_str(), c.name, c.value), static_cast<DWORD>(ERROR_SUCCESS));
    const test::RawValue stored = test::read_raw(HKEY_CURRENT_USER, sub, c.name);
    ASSERT_TRUE(stored.present) << test::narrow(c.name);
    EXPECT_EQ(stored.type, c.type) << test::narrow(c.name);
    EXPECT_EQ(stored.data, c.data) << test::narrow(c.name);
  }
  // Only REG_SZ and REG_DWORD are written. REG_BINARY is refused with ERROR_INVALID_PARAMETER, and
  // no value appears.
  EXPECT_EQ(write_registry_value(key.get(), L"binary", {REG_BINARY, {}}), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(test::read_raw(HKEY_CURRENT_USER, key.path(), L"binary").present);

  // Deleting removes only the named value; its sibling "empty" stays.
  EXPECT_EQ(delete_registry_value(HKEY_CURRENT_USER, sub.c_str(), L"number"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(test::read_raw(HKEY_CURRENT_USER, sub, L"number").present);
  EXPECT_TRUE(test::read_raw(HKEY_CURRENT_USER, sub, L"empty").present);
  // Deleting below a missing key reports ERROR_FILE_NOT_FOUND rather than creating the key.
  EXPECT_EQ(delete_registry_value(HKEY_CURRENT_USER, (sub + L"\\missing").c_str(), L"x"),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(CreateKey, ReportsWhyAKeyCannotBeMade) {
  TempKey key;
  // A non-volatile key cannot go below a volatile one.
  HKEY raw = nullptr;
  // The parent is made volatile, so a non-volatile child under it must fail.
  ASSERT_EQ(::RegCreateKeyExW(key.get(), L"volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &raw,
                              nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(raw);
  // create_key returns no handle and passes the system's reason through as its error.
  const CreatedKey below = create_key(HKEY_CURRENT_USER, (key.path() + L"\\volatile\\child").c_str());
  EXPECT_FALSE(below.key);
  EXPECT_EQ(below.error, static_cast<DWORD>(ERROR_CHILD_MUST_BE_VOLATILE));
  // write_registry_value reports the same code when it cannot make the key it writes into.
  EXPECT_EQ(write_registry_value(HKEY_CURRENT_USER, (key.path() + L"\\volatile\\child").c_str(), L"", {REG_SZ, L"x"}),
            static_cast<DWORD>(ERROR_CHILD_MUST_BE_VOLATILE));
  const CreatedKey made = create_key(HKEY_CURRENT_USER, (key.path() + L"\\plain").c_str());
  EXPECT_TRUE(made.key);
  EXPECT_EQ(made.error, static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
}  // namespace kestrune::win
