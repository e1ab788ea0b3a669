// An installation folder past the system's old 260-character limit, installed through the
// installation pipeline and removed by the real `uninstall.exe`, with trees below it and in the
// data folders that reach twice as deep, as a launcher's mods and settings do.
//
// Wine does not enforce the limit for plain paths, Windows does (without the system-wide
// opt-in): every check here goes through the extended-length form, which holds on both, so a
// path that the test itself could not reach never passes for a removed one.
#include <gtest/gtest.h>

#include "core/product.hpp"
#include "install/install.hpp"
#include "payload/payload.hpp"
#include "support/process_tree.hpp"
#include "uninstall/uninstall_support.hpp"
#include "win/files.hpp"

namespace kestrune::uninstall {
namespace {

using test::narrow;

class NullEvents final : public EventSink {
 public:
  void emit(std::string_view, const Json&) noexcept override {}
};

bool exists(const std::wstring& path) { return test::exists(win::extended_path(path)); }

void write_file(const std::wstring& path, std::string_view text) { test::write_file(win::extended_path(path), text); }

// Folders of 40 letters below `folder`, each holding a file, until the deepest file's path has
// at least `length` characters; answers that file. Some of the files are read-only, as a
// launcher's downloaded libraries can be.
std::wstring make_deep_tree(const std::wstring& folder, std::size_t length) {
  std::wstring path = folder;
  for (wchar_t letter = L'a'; path.size() + 9 < length; ++letter) {
    path += L"\\" + std::wstring(40, letter);
    test::make_folder(win::extended_path(path));
    write_file(path + L"\\file.txt", "file");
    if (letter % 3 == 0)
      ::SetFileAttributesW(win::extended_path(path + L"\\file.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  }
  const std::wstring deepest = path + L"\\end.txt";
  write_file(deepest, "end");
  return deepest;
}

TEST(LongPaths, AnInstallationFolderPast300CharactersIsRemovedWholeWithItsDeepTrees) {
  test::ProcessTree tree;
  tree.join();  // the uninstaller and its self-deletion
  test::FakeProfile user(test::FakeProfile::Keys::real);
  std::wstring folder = user.root().path();
  for (wchar_t letter = L'A'; folder.size() < 300 - 9; ++letter) folder += L"\\" + std::wstring(40, letter);
  folder += L"\\Kestrune";
  ASSERT_GT(folder.size(), 300u);

  NullEvents events;
  const Result<InstallResult> installed = install::run_install(
      events, {narrow(folder), false, false, false}, {launcher_payload(), uninstaller_image()}, user.layout());
  ASSERT_TRUE(installed.ok()) << installed.error();
  const std::wstring launcher = folder + L"\\" + product::kLauncherExe;
  const std::wstring uninstaller = folder + L"\\" + product::kUninstallerExe;
  ASSERT_TRUE(exists(launcher));
  ASSERT_TRUE(exists(uninstaller));
  // The registry keeps the folder as it was given, not in the form the file calls take.
  EXPECT_EQ(test::read_raw(HKEY_CURRENT_USER, user.key(product::kAppKey), L"").data, test::reg_sz_bytes(folder));

  const std::wstring deep_files[] = {
      make_deep_tree(folder + L"\\mods", 600),
      make_deep_tree(user.roaming_data(), 600),
      make_deep_tree(user.local_data() + L"\\cache", 600),
  };
  for (const std::wstring& file : deep_files) {
    ASSERT_GE(file.size(), 600u);
    ASSERT_TRUE(exists(file)) << narrow(file);
  }

  // Started from a copy: Wine starts no program from a path past MAX_PATH, in either form (the
  // file is not found). The one in the folder then goes with the sweep, the copy by the
  // self-deletion.
  const std::wstring copy = user.root() / product::kUninstallerExe;
  ASSERT_TRUE(::CopyFileW(win::extended_path(uninstaller).c_str(), copy.c_str(), TRUE));
  test::Child run(copy, {L"/S", L"/purge-data"});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.wait(), 0u);
  ASSERT_TRUE(tree.wait_until_empty());

  EXPECT_FALSE(exists(launcher));
  EXPECT_FALSE(exists(copy));
  for (const std::wstring& file : deep_files) EXPECT_FALSE(exists(file)) << narrow(file);
  EXPECT_FALSE(exists(user.roaming_data()));
  EXPECT_FALSE(exists(user.local_data()));
  EXPECT_FALSE(exists(folder)) << narrow(folder) << " stays";
  EXPECT_FALSE(test::key_exists(user.key(product::kVendorKey)));
}

}  // namespace
}  // namespace kestrune::uninstall
