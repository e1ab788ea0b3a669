// The one loop that asks the system again in a larger buffer, and the calls built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "win/buffer.hpp"
#include "win/environment.hpp"
#include "win/files.hpp"
#include "win/process.hpp"

namespace kestrune::win {
namespace {

// A call of the counted kind over a value that the test changes between calls; each call is
// recorded with the capacity it was given.
struct ScriptedValue {
  std::vector<std::wstring> values;  // the value at the first, second, ... call (the last stays)
  bool truncates;                    // answers the capacity, as GetModuleFileNameW does
  std::vector<DWORD> capacities = {};

  DWORD operator()(wchar_t* buffer, DWORD capacity) {
    const std::wstring& value = values[std::min(capacities.size(), values.size() - 1)];
    capacities.push_back(capacity);
    if (value.empty()) return 0;  // the call fails
    if (value.size() < capacity) {
      value.copy(buffer, value.size());
      buffer[value.size()] = L'\0';
      return static_cast<DWORD>(value.size());
    }
    if (truncates) {
      value.copy(buffer, capacity - 1);
      buffer[capacity - 1] = L'\0';
      return capacity;
    }
    return static_cast<DWORD>(value.size() + 1);
  }
};

TEST(AskText, GrowsToWhatTheSystemReportsOrDoublesWhenItCannotTell) {
  const std::wstring small(10, L'a'), large(1000, L'b'), larger(3000, L'c');
  struct Case {
    const char* name;
    std::vector<std::wstring> values;
    bool truncates;
    std::size_t limit;
    std::optional<std::wstring> text;
    std::vector<DWORD> capacities;
  };
  const Case cases[] = {
      {"fits at once", {small}, false, 32768, small, {MAX_PATH}},
      {"the size needed", {large}, false, 32768, large, {MAX_PATH, 1001}},
      {"grown meanwhile", {large, larger}, false, 32768, larger, {MAX_PATH, 1001, 3001}},
      {"a length exactly the capacity",
       {std::wstring(MAX_PATH, L'd')},
       false,
       32768,
       std::wstring(MAX_PATH, L'd'),
       {MAX_PATH, MAX_PATH + 1}},
      {"truncated, doubled", {large}, true, 32768, large, {MAX_PATH, 2 * MAX_PATH, 4 * MAX_PATH}},
      {"truncated past the limit", {larger}, true, 4 * MAX_PATH, std::nullopt, {MAX_PATH, 2 * MAX_PATH, 4 * MAX_PATH}},
      {"a failure", {L""}, false, 32768, std::nullopt, {MAX_PATH}},
      {"a failure on asking again", {large, L""}, false, 32768, std::nullopt, {MAX_PATH, 1001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedValue call{c.values, c.truncates};
    EXPECT_EQ(ask_text(call, c.limit), c.text);
    EXPECT_EQ(call.capacities, c.capacities);
  }
}

TEST(EnvironmentValue, TellsEmptyFromUndefinedAndReadsLongValues) {
  const std::wstring long_value(5000, L'Я');
  {
    test::EnvOverride variable{L"KESTRUNE_TEST_VALUE", long_value};
    EXPECT_EQ(environment_value(L"KESTRUNE_TEST_VALUE"), long_value);
    EXPECT_EQ(nonempty_environment_value(L"KESTRUNE_TEST_VALUE"), long_value);
  }
  {
    // Empty is a value; for a path to be built on, it is none.
    test::EnvOverride variable{L"KESTRUNE_TEST_VALUE", L""};
    EXPECT_EQ(environment_value(L"KESTRUNE_TEST_VALUE"), std::wstring());
    EXPECT_EQ(nonempty_environment_value(L"KESTRUNE_TEST_VALUE"), std::nullopt);
  }
  test::EnvOverride variable{L"KESTRUNE_TEST_VALUE", std::nullopt};
  EXPECT_EQ(environment_value(L"KESTRUNE_TEST_VALUE"), std::nullopt);
  EXPECT_EQ(nonempty_environment_value(L"KESTRUNE_TEST_VALUE"), std::nullopt);
}

TEST(FullPath, SettlesDotsAndGrowsPastMaxPath) {
  std::wstring deep = L"C:\\K";
  for (int i = 0; i < 40; ++i) deep += L"\\folder-" + std::to_wstring(i);
  ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
  EXPECT_EQ(full_path(deep + L"\\x\\..\\.\\"), deep + L"\\");
  EXPECT_EQ(full_path(L"C:/K/./L/../M"), L"C:\\K\\M");
  EXPECT_EQ(full_path(L""), std::nullopt);
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(system_directory(), std::wstring(system, length));
}

}  // namespace
}  // namespace kestrune::win
