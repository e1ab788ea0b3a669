// What the registration leaves in the registry, and how the folder is measured.
#include <gtest/gtest.h>

#include "core/product.hpp"
#include "install/folders.hpp"
#include "install/install.hpp"
#include "install/install_fixture.hpp"
#include "install/registration.hpp"
#include "win/raii.hpp"

namespace kestrune::install {
namespace {

using test::narrow;

void make_file(const std::wstring& path, std::uint64_t size) {
  win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file) << narrow(path);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(::SetEndOfFile(file.get()));
}

TEST(RegisterProduct, RecordsTheFolderSizeInKiBRoundedUp) {
  const struct {
    std::vector<std::uint64_t> files;  // the last one, if more than one, lies in a subfolder
    std::uint32_t kib;
  } cases[] = {
      {{9'163'776, 236'544}, 9180},  // the launcher and the uninstaller of a release
      {{1}, 1},
      {{1024}, 1},
      {{1025}, 2},
      {{}, 0},
      {{1000, 24}, 1},
      {{1000, 25}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.files));
    test::FakeProfile profile;
    test::TempDir D;
    ASSERT_TRUE(::CreateDirectoryW((D / L"sub").c_str(), nullptr));
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const bool nested = c.files.size() > 1 && i + 1 == c.files.size();
      make_file(D / ((nested ? L"sub\\file" : L"file") + std::to_wstring(i)), c.files[i]);
      total += c.files[i];
    }
    EXPECT_EQ(folder_size(D.path()), total);

    const Status registered =
        register_product(profile.layout(), D.path(), D / product::kLauncherExe, D / product::kUninstallerExe);
    ASSERT_TRUE(registered.ok()) << registered.error();
    const test::RawValue size =
        test::read_raw(HKEY_CURRENT_USER, profile.key(product::kUninstallKey), L"EstimatedSize");
    EXPECT_EQ(size.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size.data, test::dword_bytes(c.kib));
  }
  EXPECT_EQ(size_in_kib(0x3FFFFFFFFull * 1024 + 1), 0u);  // past 4 TiB only the low 32 bits are kept
}

TEST(FolderSize, CountsLinksButNeverWalksThroughThem) {
  const std::optional<std::wstring> loop = test::host_fixture(L"loop");
  if (!loop || !test::exists(*loop + L"\\sub\\b.bin")) GTEST_SKIP() << "the host fixtures were not prepared";
  // Links made on the Linux side show up in Wine as folders carrying a reparse point, as
  // junctions and symbolic links do on Windows. "sub\up" leads back to the folder itself.
  const DWORD attributes = ::GetFileAttributesW((*loop + L"\\sub\\up").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  ASSERT_TRUE(test::exists(*loop + L"\\sub\\up\\sub\\up\\a.bin"));  // a walk through it would never end

  EXPECT_EQ(folder_size(*loop), 1000u + 24u);
}

TEST(FolderSize, EntersReparsePointFoldersUnlessTheyStandForAnotherEntry) {
  // Wine can make no reparse point but its view of Linux links (tagless, below), so the
  // listing's tags are given here; that a cloud-file placeholder folder is counted whole only
  // Windows can show.
  test::TempDir dir;
  ASSERT_TRUE(::CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY,
                  kReparseFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const struct {
    const char* what;
    DWORD attributes, tag;
    bool enters;
  } cases[] = {
      {"a plain folder", kFolder, 0, true},
      {"a file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
      {"a symbolic link", kReparseFolder, IO_REPARSE_TAG_SYMLINK, false},
      {"a junction", kReparseFolder, IO_REPARSE_TAG_MOUNT_POINT, false},
      {"a cloud-file placeholder", kReparseFolder, 0x9000601Au, true},  // IO_REPARSE_TAG_CLOUD_6
      {"a deduplicated folder", kReparseFolder, 0x80000013u, true},     // IO_REPARSE_TAG_DEDUP
      {"a reparse point of unknown kind", kReparseFolder, 0, false},    // "sub" itself has none
  };
  for (const auto& c : cases) EXPECT_EQ(walk_enters(dir / L"sub", c.attributes, c.tag), c.enters) << c.what;
}

}  // namespace
}  // namespace kestrune::install
