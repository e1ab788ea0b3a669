// WebView2 runtime provisioning under Wine: real registry keys (throwaway ones in place of the
// updater's), a real temporary folder and real bootstrapper processes (fixtures).
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <variant>

#include "app/build_settings.hpp"
#include "app/message_boxes.hpp"
#include "app/provision.hpp"
#include "support/test_support.hpp"
#include "win/error.hpp"
#include "win/text.hpp"

namespace kestrune {
namespace {

using test::narrow;

// Expected text of the information box shown before the bootstrapper is written.
constexpr char kInfoText[] =
    "Устанавливается среда выполнения WebView2 (однократно).\n\n"
    "Это нужно для отрисовки интерфейса установщика. Подождите…";

// Read once into a function-local static; each call returns a copy.
std::vector<std::uint8_t> fixture_bootstrapper() {
  static const auto bytes = test::read_file(test::built_program(L"fake_bootstrapper.exe"));
  return bytes;
}

// Expected full error of a failed run: the fixed heading, then the reason, then the manual-install
// line with build::kWebView2DownloadPage.
std::string framed(std::string_view reason) {
  return std::string("Не удалось установить WebView2-runtime.\n\n") + std::string(reason) +
         "\n\nУстановите его вручную: " + build::kWebView2DownloadPage;
}

// A registry value as stored: a type and its bytes.
struct Value {
  DWORD type;
  std::vector<std::uint8_t> data;
};
Value sz(std::wstring_view text, DWORD type = REG_SZ) { return {type, test::reg_sz_bytes(text)}; }
// Stores the number little-endian, low byte first, as REG_DWORD data is laid out; 120 becomes the
// bytes 120, 0, 0, 0.
Value dword(DWORD value) {
  return {REG_DWORD,
          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}
// The caller puts the NULs in the text, so build it with an explicit length, as
// std::wstring(L"124.0\0x", 7), or it ends at the first NUL.
Value multi(std::wstring_view strings_with_nuls) {  // pass the NULs between and after the strings
  auto data = test::reg_sz_bytes(strings_with_nuls);
  return {REG_MULTI_SZ, data};
}

// Three client keys in a throwaway tree, standing in for the updater's three locations.
struct Locations {
  test::TempKey root;
  // keys holds c_str pointers into paths, so paths is declared first to be built before keys, and
  // the pointers are valid only while this Locations lives.
  std::array<std::wstring, 3> paths{root.path() + L"\\first", root.path() + L"\\second", root.path() + L"\\third"};
  std::array<RuntimeKey, 3> keys{{{HKEY_CURRENT_USER, paths[0].c_str()},
                                  {HKEY_CURRENT_USER, paths[1].c_str()},
                                  {HKEY_CURRENT_USER, paths[2].c_str()}}};

  // Writes the value pv under one throwaway path with the given type and bytes.
  void set(std::size_t location, const Value& value) const {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, paths[location].c_str(), L"pv", value.type, value.data.data(),
                                static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
  }
};

TEST(WebView2Version, IsTheFirstUsableLocationInOrder) {
  struct Row {
    const char* name;
    std::array<std::optional<Value>, 3> values;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"no key anywhere", {}, std::nullopt},
      {"a real version in the first", {sz(L"120.0.1.2"), sz(L"1.1.1.1"), sz(L"2.2.2.2")}, "120.0.1.2"},
      {"0.0.0.0 first, the real one third", {sz(L"0.0.0.0"), std::nullopt, sz(L"121.0.5.6")}, "121.0.5.6"},
      {"blank and a number before the real one", {sz(L" \t "), dword(120), sz(L"122.0.0.1")}, "122.0.0.1"},
      {"Unicode white space only", {sz(L"\u3000\u00A0"), std::nullopt, std::nullopt}, std::nullopt},
      {"a number only", {dword(120), std::nullopt, std::nullopt}, std::nullopt},
      {"empty", {std::nullopt, sz(L""), std::nullopt}, std::nullopt},
      {"kept untrimmed", {std::nullopt, sz(L" 123.0.0.1 "), std::nullopt}, " 123.0.0.1 "},
      {"a multi-string joined with line feeds",
       {multi(std::wstring(L"124.0\0x", 7)), std::nullopt, std::nullopt},
       "124.0\nx"},
      {"an expandable string, not expanded",
       {sz(L"%VERSION%", REG_EXPAND_SZ), std::nullopt, std::nullopt},
       "%VERSION%"},
      {"0.0.0.0 everywhere", {sz(L"0.0.0.0"), sz(L"0.0.0.0"), sz(L"0.0.0.0")}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh throwaway tree per row, so values written for one row cannot be seen by the next.
    Locations locations;
    for (std::size_t i = 0; i < 3; ++i) {
      if (row.values[i]) locations.set(i, *row.values[i]);
    }
    EXPECT_EQ(webview2_version(locations.keys), row.expected);
  }
}

// TMP and TEMP point at a throwaway folder with a trailing backslash, where file lies; the fixture
// program's command lines are logged to scratch.
class Provisioning : public ::testing::Test {
 protected:
  test::TempDir temp;     // the temporary folder the program is given
  test::TempDir scratch;  // the fixture's log
  test::EnvOverride tmp{L"TMP", temp.path() + L"\\"};
  test::EnvOverride temp_variable{L"TEMP", temp.path() + L"\\"};
  test::EnvOverride log{L"KESTRUNE_FAKE_BOOTSTRAPPER_LOG", scratch / L"runs.txt"};
  test::EnvOverride registers{L"KESTRUNE_FAKE_BOOTSTRAPPER_REGISTER", std::nullopt};
  test::EnvOverride exits{L"KESTRUNE_FAKE_BOOTSTRAPPER_EXIT", std::nullopt};
  Locations locations;
  std::wstring file = temp / L"kestrune_webview2_setup.exe";

  struct Box {
    std::string caption, text;
    bool file_existed;  // the bootstrapper file was already written while the box was up
  };
  std::vector<Box> boxes;

  // The callback stands in for the message box: it records caption, text and whether file was
  // already a regular file then, and returns at once.
  Status ensure(std::span<const std::uint8_t> bytes) {
    return ensure_webview2(
        bytes,
        [this](std::string_view caption, std::string_view text) {
          const DWORD attributes = ::GetFileAttributesW(file.c_str());
          const bool is_file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
          boxes.push_back({std::string(caption), std::string(text), is_file});
        },
        locations.keys);
  }

  // The command lines the fixture was started with, one per run.
  std::vector<std::wstring> runs() {
    const auto bytes = test::read_file(scratch / L"runs.txt");
    // The log is read as UTF-16: a byte count of 10 gives 5 characters, an odd last byte is
    // dropped, and only lines ended by a line feed are kept.
    std::wstring all(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    std::vector<std::wstring> lines;
    for (std::size_t start = 0, end; (end = all.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
      lines.push_back(all.substr(start, end - start));
    }
    return lines;
  }

  // Exactly one box, with the fixed caption and text, shown before the file was written: the order
  // ensure_webview2 must keep.
  void expect_one_information_box() {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Kestrune Setup");
    EXPECT_EQ(boxes[0].text, kInfoText);
    EXPECT_FALSE(boxes[0].file_existed) << "nothing is written before the user has pressed OK";
  }
};

// The only version is in the third location; it is found there, so nothing is shown, written or
// started.
TEST_F(Provisioning, PresentRuntimeShowsNothingAndRunsNothing) {
  locations.set(2, sz(L"120.0.2210.91"));
  EXPECT_TRUE(ensure(fixture_bootstrapper()));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(test::exists(file));
  EXPECT_TRUE(runs().empty());
}

TEST_F(Provisioning, MissingRuntimeIsInstalledSilentlyByTheCarriedBootstrapper) {
  test::EnvOverride registering{L"KESTRUNE_FAKE_BOOTSTRAPPER_REGISTER", locations.paths[2]};
  locations.set(0, sz(L"0.0.0.0"));
  const auto bytes = fixture_bootstrapper();
  ASSERT_FALSE(bytes.empty());

  ASSERT_TRUE(ensure(bytes));
  expect_one_information_box();
  EXPECT_EQ(test::read_file(file), bytes) << "the carried bytes, unchanged";
  EXPECT_EQ(runs(), std::vector<std::wstring>{L"\"" + file + L"\" /silent /install"});
  EXPECT_TRUE(test::exists(file)) << "the bootstrapper file is left in place";
}

// The exit code is shown as a signed decimal: 0x80070005 is 2147942405 unsigned, minus 4294967296
// gives -2147024891. The last row shows the registry is checked after the run whatever the code: a
// key that appeared means success.
TEST_F(Provisioning, FailedRunsNameTheReasonInsideTheFrame) {
  struct Row {
    const char* name;
    const wchar_t* exit_code;
    bool registers;
    std::optional<std::string> reason;  // nothing: success
  };
  const Row rows[] = {
      {"ends with 0 but nothing appears", L"0", false,
       "bootstrapper завершился с кодом 0, но ключ реестра не появился — возможно, требуется перезагрузка."},
      {"access denied, shown signed", L"0x80070005", false, "bootstrapper завершился с кодом -2147024891."},
      {"a small code", L"1603", false, "bootstrapper завершился с кодом 1603."},
      {"a failure code, yet the runtime is there afterwards", L"0x80070005", true, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Locations fresh;
    test::EnvOverride code{L"KESTRUNE_FAKE_BOOTSTRAPPER_EXIT", row.exit_code};
    test::EnvOverride registering{L"KESTRUNE_FAKE_BOOTSTRAPPER_REGISTER",
                                  row.registers ? std::optional(fresh.paths[1]) : std::nullopt};
    boxes.clear();
    // Called directly, with file_existed recorded as false, since these rows check only the result
    // and the box text.
    auto result = ensure_webview2(
        fixture_bootstrapper(),
        [this](std::string_view caption, std::string_view text) {
          boxes.push_back({std::string(caption), std::string(text), false});
        },
        fresh.keys);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kInfoText);
    if (row.reason) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), framed(*row.reason));
    } else {
      EXPECT_TRUE(result) << result.error();
    }
  }
  // The log in scratch is shared by all rows, so it holds one run per row: four in all.
  EXPECT_EQ(runs().size(), std::size(rows));
}

// Starting non-program text fails; only the head and tail of the error are fixed, since the
// system's text and number lie between them.
TEST_F(Provisioning, ABootstrapperThatCannotStartIsReportedWithTheSystemsReason) {
  const std::string junk = "this is not a program";
  auto result = ensure(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
  expect_one_information_box();
  ASSERT_FALSE(result);
  const std::string prefix = framed("не удалось запустить bootstrapper: ");
  const std::string head = prefix.substr(0, prefix.find("\n\nУстановите"));
  EXPECT_EQ(result.error().rfind(head, 0), 0u) << result.error();
  const std::string tail = std::string("\n\nУстановите его вручную: ") + build::kWebView2DownloadPage;
  ASSERT_GE(result.error().size(), tail.size());
  EXPECT_EQ(result.error().substr(result.error().size() - tail.size()), tail);
  EXPECT_NE(result.error().find(" (os error "), std::string::npos) << result.error();
  EXPECT_TRUE(runs().empty());
}

TEST_F(Provisioning, AStaleBootstrapperFileIsReplaced) {
  // Hidden, system and read-only as well: Windows refuses to overwrite such a file with plain
  // attributes. Wine overwrites it but keeps the old attributes; the new file must have none.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  // Three MiB of 0xCC, larger than the fixture, so a write that did not cut the old file short
  // would leave old bytes after the new ones and fail the comparison below.
  test::write_file(file, std::vector<std::uint8_t>(3 * 1024 * 1024, 0xCC));  // larger than the fixture
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), kKept));
  test::EnvOverride registering{L"KESTRUNE_FAKE_BOOTSTRAPPER_REGISTER", locations.paths[0]};
  const Status ensured = ensure(fixture_bootstrapper());
  ASSERT_TRUE(ensured) << ensured.error();
  EXPECT_EQ(test::read_file(file), fixture_bootstrapper());
  EXPECT_EQ(::GetFileAttributesW(file.c_str()) & kKept, 0u);
  EXPECT_EQ(runs().size(), 1u);
}

// A failure to write the file yields the unpack text with the system's message and no frame, after
// the information box and before any run.
TEST_F(Provisioning, AnUnwritableTemporaryFolderGivesTheBareUnpackText) {
  // A folder where the file should go: the system refuses to open it for writing.
  ASSERT_TRUE(::CreateDirectoryW((temp / L"blocked").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((temp / L"blocked\\kestrune_webview2_setup.exe").c_str(), nullptr));
  struct Row {
    const char* name;
    std::wstring folder;
    DWORD error;
    bool wine_only;
  };
  const Row rows[] = {
      {"a folder in the way of the file", temp / L"blocked\\", ERROR_ACCESS_DENIED, false},
      {"a temporary folder that does not exist", temp / L"gone\\", ERROR_PATH_NOT_FOUND, false},
      // Read-only for every user, root included: Linux's /sys, seen through Wine's Z: drive.
      // (On Windows a folder becomes unwritable through its access list instead.)
      {"a read-only temporary folder", L"Z:\\sys\\", ERROR_ACCESS_DENIED, true},
  };
  for (const Row& row : rows) {
    // The /sys row runs only under Wine, reached through its Z: drive.
    if (row.wine_only && !test::running_under_wine()) continue;
    SCOPED_TRACE(row.name);
    test::EnvOverride tmp_folder{L"TMP", row.folder};
    test::EnvOverride temp_folder{L"TEMP", row.folder};
    boxes.clear();
    auto result = ensure(fixture_bootstrapper());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "не удалось распаковать bootstrapper во TEMP: " + win::os_error_text(row.error));
    ASSERT_EQ(boxes.size(), 1u) << "the information box came first";
  }
  EXPECT_TRUE(runs().empty()) << "nothing is started";
}

// The answering thread starts first because show_message_box blocks until the box is dismissed;
// the thread finds it by caption within 30 seconds and presses its button. WS_EX_TOPMOST is
// checked only outside Wine, where it is carried.
TEST(ShowMessageBox, IsTopmostWithOneButtonAndNoIcon) {
  std::optional<test::SeenBox> seen;
  std::thread answer([&] { seen = test::answer_message_box(L"Kestrune test — заголовок", 30000); });
  show_message_box("Kestrune test — заголовок", "Первая строка\n\nвторая…");
  answer.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(narrow(seen->text), "Первая строка\n\nвторая…");
  if (!test::running_under_wine()) {
    EXPECT_TRUE(seen->ex_style & WS_EX_TOPMOST);
  }
  EXPECT_EQ(seen->buttons, 1);
  EXPECT_FALSE(seen->has_icon);
}

}  // namespace
}  // namespace kestrune
