// The resources of both programs the product ships, from the built files: the icon (the one
// .ico both carry), the manifest and the version.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/product.hpp"
#include "support/test_support.hpp"
#include "win/raii.hpp"

namespace kestrune {
namespace {

using test::narrow;

struct Program {
  const char* name;  // of the test case
  const wchar_t* file;
  int icon_group;  // the id of its RT_GROUP_ICON
  bool copyright;  // whether its version names a LegalCopyright
};

const Program kPrograms[] = {
    {"Setup", L"kestrune-setup.exe", 1, true},
    {"Uninstaller", product::kUninstallerExe, 32512, false},
};

class Resources : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    path_ = test::built_program(GetParam().file);
    module_.reset(::LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << narrow(path_);
  }

  std::string resource(const wchar_t* type, int id) const {
    HRSRC found = ::FindResourceW(module_.get(), MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(module_.get(), found)));
    return std::string(data, ::SizeofResource(module_.get(), found));
  }

  std::wstring path_;
  win::UniqueModule module_;
};

// The .ico of the source tree, through Wine's drive for the Unix root.
std::wstring icon_file() {
  constexpr std::string_view unix_path = KESTRUNE_ICON_FILE;
  std::wstring path = L"Z:" + std::wstring(unix_path.begin(), unix_path.end());
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

unsigned u16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The group mirrors the .ico: the same images, byte for byte, in the same order, each 32-bit
// and PNG-compressed.
TEST_P(Resources, IconGroupIsTheIcoWithItsSixSizes) {
  const std::vector<std::uint8_t> ico_bytes = test::read_file(icon_file());
  const std::string ico(ico_bytes.begin(), ico_bytes.end());
  ASSERT_GT(ico.size(), 6u) << narrow(icon_file());
  const auto u32 = [&](std::size_t at) { return std::size_t{u16(ico, at)} | std::size_t{u16(ico, at + 2)} << 16; };
  const unsigned count = u16(ico, 4);

  const std::string group = resource(RT_GROUP_ICON, GetParam().icon_group);
  ASSERT_EQ(group.size(), 6u + 14u * count) << "one entry per image of the .ico";
  std::vector<unsigned> sizes;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t in_ico = 6 + 16 * i, in_group = 6 + 14 * i;
    sizes.push_back(ico[in_ico] == 0 ? 256u : static_cast<std::uint8_t>(ico[in_ico]));
    SCOPED_TRACE(std::to_string(sizes.back()) + " px");
    EXPECT_EQ(group[in_group], ico[in_ico]);
    EXPECT_EQ(u16(group, in_group + 6), 32u) << "bit count";
    const std::string image = resource(RT_ICON, static_cast<int>(u16(group, in_group + 12)));
    const std::size_t size = u32(in_ico + 8), offset = u32(in_ico + 12);
    ASSERT_LE(offset + size, ico.size());
    EXPECT_TRUE(image == ico.substr(offset, size)) << "the image of the .ico";
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "PNG-compressed";
  }
  EXPECT_EQ(sizes, (std::vector<unsigned>{32, 16, 24, 48, 64, 256}));
  EXPECT_NE(::LoadImageW(module_.get(), MAKEINTRESOURCEW(GetParam().icon_group), IMAGE_ICON, 32, 32, 0), nullptr);
}

TEST_P(Resources, ManifestAsksForCommonControlsSixAndNothingElse) {
  const std::string manifest = resource(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
      << manifest;
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos) << "no execution level";
  EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
  EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

TEST_P(Resources, VersionNamesTheProduct) {
  const DWORD size = ::GetFileVersionInfoSizeW(path_.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000010u);  // 0.16
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);  // .1.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000010u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00010000u);
  const auto text = [&](const wchar_t* name) -> std::optional<std::string> {
    wchar_t* value = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return std::nullopt;
    return narrow(value);
  };
  const std::pair<const wchar_t*, const char*> strings[] = {
      {L"CompanyName", "Kestrune"},       {L"FileDescription", "Kestrune Setup"}, {L"FileVersion", "0.16.1"},
      {L"ProductName", "Kestrune Setup"}, {L"ProductVersion", "0.16.1"},
  };
  for (const auto& [name, expected] : strings) EXPECT_EQ(text(name), expected) << narrow(name);
  EXPECT_EQ(text(L"LegalCopyright").has_value(), GetParam().copyright);
}

INSTANTIATE_TEST_SUITE_P(Programs, Resources, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kestrune
