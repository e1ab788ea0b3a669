// How the uninstaller compares paths.
#include <gtest/gtest.h>

#include "paths.hpp"

namespace kestrune::uninstall {
namespace {

// The cases show that either slash separates components, that empty and "." components and a
// trailing separator are ignored, and that letter case counts in same_path. A UNC prefix differs
// from a single leading separator, and a relative path never equals a rooted one.
TEST(Paths, ComparedComponentByComponentWithLetterCase) {
  EXPECT_TRUE(same_path(L"C:\\K\\uninstall.exe", L"C:\\K\\uninstall.exe"));
  EXPECT_TRUE(same_path(L"C:\\K\\\\uninstall.exe", L"C:\\K\\.\\uninstall.exe"));
  EXPECT_TRUE(same_path(L"C:\\K/uninstall.exe", L"C:\\K\\uninstall.exe\\"));
  EXPECT_FALSE(same_path(L"C:\\K\\Uninstall.exe", L"C:\\K\\uninstall.exe"));
  EXPECT_FALSE(same_path(L"C:\\K\\uninstall.exe", L"C:\\K\\uninstall.ex"));
  EXPECT_FALSE(same_path(L"\\\\server\\K", L"\\server\\K"));
  EXPECT_FALSE(same_path(L"K\\uninstall.exe", L"\\K\\uninstall.exe"));

  // is_same_or_parent ignores letter case and compares whole components, so "m" is not a parent of
  // "me", and a child is never the parent of its own parent.
  EXPECT_TRUE(is_same_or_parent(L"C:\\Users", L"c:\\users\\me"));
  EXPECT_TRUE(is_same_or_parent(L"C:\\", L"C:\\Users"));
  EXPECT_TRUE(is_same_or_parent(L"C:\\Users\\me\\", L"C:\\Users\\me"));
  EXPECT_FALSE(is_same_or_parent(L"C:\\Users\\m", L"C:\\Users\\me"));
  EXPECT_FALSE(is_same_or_parent(L"C:\\Users\\me\\Games", L"C:\\Users\\me"));
}

}  // namespace
}  // namespace kestrune::uninstall
