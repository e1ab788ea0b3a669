// Writing the carried executables: zstd streams of every shape, and the failures' texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/product.hpp"
#include "install/install_fixture.hpp"
#include "install/payload_files.hpp"
#include "payload/payload.hpp"
#include "win/error.hpp"
#include "win/raii.hpp"

namespace kestrune::install {
namespace {

using test::narrow;
using Bytes = std::vector<std::uint8_t>;

// Joins two byte vectors by taking the left one by value and appending the right, so frames
// compressed one by one can be laid back to back as one payload, and their expected outputs joined
// the same way.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Larger than one input slice once compressed, and many output pieces long.
const Bytes& noise() {
  // A function-local static, so the same 300,000 pseudo-random bytes (seed 7) are built once and
  // shared by every case and test; bytes like these barely shrink, so their frame stays large.
  static const Bytes bytes = test::pseudo_random(300'000, 7);
  return bytes;
}
const Bytes& text() {
  static const Bytes bytes = [] {
    Bytes out;
    // Appends numbered lines until the buffer reaches at least 500,000 bytes, so it ends on a line
    // boundary slightly past that size; repeated wording compresses well, giving a short frame
    // that decodes to a long output.
    for (int i = 0; out.size() < 500'000; ++i) {
      const std::string line = "line " + std::to_string(i) + " of a very compressible text\n";
      out.insert(out.end(), line.begin(), line.end());
    }
    return out;
  }();
  return bytes;
}

// Each case writes over a file already holding 2,000,000 bytes of 0xAA, so one whole-file
// comparison proves that every frame was decoded in order and that the old tail was truncated.
TEST(WriteLauncherPayload, DecodesEveryFrameIntoTheFileReplacingItsContent) {
  struct Case {
    const char* name;
    Bytes payload, expected;
  };
  // The third case puts a frame that decodes to nothing between two others: decoding must carry on
  // past it to the next frame.
  const Case cases[] = {
      {"the carried launcher", test::bytes(launcher_payload()), test::bytes(test::launcher_input())},
      {"two frames", test::compress(noise()) + test::compress(text()), noise() + text()},
      {"an empty frame between two", test::compress(text()) + test::compress({}) + test::compress(noise()),
       text() + noise()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::wstring launcher_path = dir / product::kLauncherExe;
    test::write_file(launcher_path, Bytes(2'000'000, 0xAA));  // longer than any result: it must be cut

    const Status written = write_launcher_payload(launcher_path, c.payload);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_TRUE(test::read_file(launcher_path) == c.expected);
  }
}

// Decoder failures read "zstd decompress <path>: <reason>", while a file that cannot be opened
// reads "create <path>: <system text>"; the prefix shows which step failed.
TEST(WriteLauncherPayload, FailsWithTheTextOfTheCause) {
  // A frame header that asks for a 256 MiB window (no content size, window descriptor
  // 0x90), then one empty last block: more than the decoder accepts by default.
  const Bytes huge_window{0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x90, 0x01, 0x00, 0x00};
  const Bytes whole = test::compress(noise());
  using Hold = std::shared_ptr<void>;
  struct Case {
    const char* name;
    Bytes payload;
    std::function<std::string(const std::wstring&)> text;
    std::function<Hold(const std::wstring&)> arrange = [](const std::wstring&) { return Hold(); };
    std::function<void(const std::wstring&)> after = [](const std::wstring&) {};
  };
  // Captures the reason by value, so the returned lambda still holds it when the case is run after
  // this call has returned.
  const auto zstd = [](std::string reason) {
    return [reason](const std::wstring& launcher_path) {
      return "zstd decompress " + narrow(launcher_path) + ": " + reason;
    };
  };
  // The first case cuts the compressed noise at 200,000 bytes, which relies on that frame being
  // longer than 200,000 bytes.
  const Case cases[] = {
      {"a payload that ends inside its frame", Bytes(whole.begin(), whole.begin() + 200'000), zstd("incomplete frame"),
       [](const std::wstring&) { return Hold(); },
       [](const std::wstring& launcher_path) {
         // Whatever was decoded before the end stays on disk.
         const Bytes partial = test::read_file(launcher_path);
         EXPECT_GT(partial.size(), 0u);
         EXPECT_LT(partial.size(), noise().size());
         EXPECT_TRUE(std::equal(partial.begin(), partial.end(), noise().begin()));
       }},
      {"an empty payload", {}, zstd("incomplete frame")},
      {"a payload that is not zstd", Bytes{'M', 'Z', 0x90, 0x00, 0x03, 0x00, 0x00, 0x00},
       zstd("Unknown frame descriptor")},
      {"a window beyond the decoder's limit", huge_window, zstd("Frame requires too much memory for decoding")},
      {"a file held open without sharing", whole,
       [](const std::wstring& launcher_path) {
         return "create " + narrow(launcher_path) + ": " + win::os_error_text(ERROR_SHARING_VIOLATION);
       },
       [](const std::wstring& launcher_path) {
         test::write_file(launcher_path, "old");
         // Share mode 0 makes any further open of the file fail with a sharing violation for as
         // long as this handle lives; returning it as Hold keeps it open through the write.
         auto held = std::make_shared<win::UniqueFile>(
             ::CreateFileW(launcher_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
         EXPECT_TRUE(*held);
         return Hold(held);
       },
       [](const std::wstring& launcher_path) { EXPECT_EQ(test::read_text(launcher_path), "old"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::wstring launcher_path = dir / product::kLauncherExe;
    {
      Hold held = c.arrange(launcher_path);
      const Status written = write_launcher_payload(launcher_path, c.payload);
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error(), c.text(launcher_path));
    }
    c.after(launcher_path);
  }

  // A parent folder that does not exist makes the open fail with ERROR_PATH_NOT_FOUND, reported
  // under the launcher's "create" prefix.
  test::TempDir dir;
  const std::wstring nowhere = dir / L"missing\\kestrune.exe";
  EXPECT_EQ(write_launcher_payload(nowhere, whole).error(),
            "create " + narrow(nowhere) + ": " + win::os_error_text(ERROR_PATH_NOT_FOUND));
}

// The uninstaller image is written byte for byte with no decoding; the 1,000,000-byte file already
// there checks truncation, and a failure is reported under the "write" prefix, not "create".
TEST(WriteUninstaller, WritesTheImageUnchangedOrSaysWhy) {
  test::TempDir dir;
  const std::wstring uninstaller_path = dir / product::kUninstallerExe;
  test::write_file(uninstaller_path, Bytes(1'000'000, 0xAA));
  const Status written = write_uninstaller(uninstaller_path, uninstaller_image());
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(test::read_file(uninstaller_path) == test::bytes(uninstaller_image()));

  const std::wstring nowhere = dir / L"missing\\uninstall.exe";
  EXPECT_EQ(write_uninstaller(nowhere, uninstaller_image()).error(),
            "write " + narrow(nowhere) + ": " + win::os_error_text(ERROR_PATH_NOT_FOUND));
}

TEST(PayloadFiles, ReplaceHiddenSystemAndReadOnlyFiles) {
  // Windows refuses to overwrite a hidden or system file with plain attributes (access
  // denied), and a read-only one too. Wine overwrites all of them (read-only as well, when the
  // tests run as root) but keeps the old attributes. What holds on both: the old file is
  // replaced and the new one has none of these attributes.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  // Both writers share one signature, so every set of attributes below is tried against each of
  // them.
  const std::function<Status(const std::wstring&)> writers[] = {
      [](const std::wstring& launcher_path) { return write_launcher_payload(launcher_path, test::compress(text())); },
      [](const std::wstring& uninstaller_path) { return write_uninstaller(uninstaller_path, uninstaller_image()); },
  };
  // The three attributes together, then each alone.
  for (const DWORD attributes :
       {kKept, DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}, DWORD{FILE_ATTRIBUTE_READONLY}}) {
    for (std::size_t i = 0; i < std::size(writers); ++i) {
      // Traces as, for example, "attributes 7, launcher" for read-only (1), hidden (2) and system
      // (4) together.
      SCOPED_TRACE("attributes " + std::to_string(attributes) + (i == 0 ? ", launcher" : ", uninstaller"));
      test::TempDir dir;
      const std::wstring path = dir / L"stale.exe";
      test::write_file(path, Bytes(1'000'000, 0xAA));
      ASSERT_TRUE(::SetFileAttributesW(path.c_str(), attributes));
      const Status written = writers[i](path);
      ASSERT_TRUE(written.ok()) << written.error();
      EXPECT_TRUE(test::read_file(path) == (i == 0 ? text() : test::bytes(uninstaller_image())));
      // Masking with kKept ignores any other attribute the file system sets, such as archive.
      EXPECT_EQ(::GetFileAttributesW(path.c_str()) & kKept, 0u);
    }
  }

  // A file that still cannot be opened keeps its attributes.
  test::TempDir dir;
  const std::wstring held = dir / product::kUninstallerExe;
  test::write_file(held, "old");
  ASSERT_TRUE(::SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_HIDDEN));
  // Held open without sharing, the file cannot be opened for writing, so the write fails before
  // anything else about the file changes.
  win::UniqueFile open(::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(open);
  EXPECT_EQ(write_uninstaller(held, uninstaller_image()).error(),
            "write " + narrow(held) + ": " + win::os_error_text(ERROR_SHARING_VIOLATION));
  // Of the three attributes only hidden is set, exactly as it was before the failed write.
  EXPECT_EQ(::GetFileAttributesW(held.c_str()) & kKept, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
}

}  // namespace
}  // namespace kestrune::install
