// The uninstaller's manifest and version resource.
#include <gtest/gtest.h>

#include <windows.h>

#include "uninstall_support.hpp"

namespace kestrune::uninstall {
namespace {

using test::Image;
using test::narrow;

TEST(Resources, ManifestAsksForCommonControlsAndNoExecutionLevel) {
  Image image;
  ASSERT_NE(image.module, nullptr);
  const std::string manifest = image.resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
}

// The built uninstaller's fixed version block and its string table must agree on the version. The
// strings must also name the setup product and the company.
TEST(Resources, VersionNamesTheSetupProduct) {
  const std::wstring path = test::built_program(L"uninstall.exe");
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query "\\" returns the root block, which is the VS_FIXEDFILEINFO structure.
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000010u);  // 0.16
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);  // .1.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000010u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00010000u);
  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"FileVersion", L"0.16.1"},       {L"ProductVersion", L"0.16.1"}, {L"FileDescription", L"Kestrune Setup"},
      {L"ProductName", L"Kestrune Setup"}, {L"CompanyName", L"Kestrune"},
  };
  for (const auto& [name, expected] : strings) {
    wchar_t* value = nullptr;
    // Each query appends the value's name to the string-table path. A failure reports which name
    // was missing or wrong.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    ASSERT_TRUE(::VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << narrow(name);
    EXPECT_EQ(std::wstring(value), expected) << narrow(name);
  }
}

}  // namespace
}  // namespace kestrune::uninstall
