// The resources of both programs the product ships, from the built files: the icon (the one
// .ico both carry), the manifest and the version.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/product.hpp"
#include "support/test_support.hpp"
#include "win/raii.hpp"

namespace kestrune {
namespace {

using test::narrow;

// One row of the parameterised suite: a built program and what its resources must hold. The name
// becomes the test case name through the instantiation lambda, so it may hold only letters, digits
// and underscores.
struct Program {
  const char* name;  // of the test case
  const wchar_t* file;
  // Looked up both as raw group bytes and through LoadImageW in the icon test.
  int icon_group;  // the id of its RT_GROUP_ICON
  bool copyright;  // whether its version names a LegalCopyright
};

const Program kPrograms[] = {
    {"Setup", L"kestrune-setup.exe", 1, true},
    {"Uninstaller", product::kUninstallerExe, 32512, false},
};

class Resources : public ::testing::TestWithParam<Program> {
 protected:
  // Loading as a data file and image resource maps the program without running any of its code.
  // The ASSERT ends the test before any resource is read from a null module.
  void SetUp() override {
    path_ = test::built_program(GetParam().file);
    module_.reset(::LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << narrow(path_);
  }

  // The raw bytes of one resource, sized by SizeofResource. An absent resource yields an empty
  // string, so callers tell absence by emptiness.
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
  // KESTRUNE_ICON_FILE is a Unix path; each byte is widened as is, Z: is put in front and the
  // slashes are flipped, e.g. "/src/app.ico" becomes "Z:\src\app.ico".
  std::wstring path = L"Z:" + std::wstring(unix_path.begin(), unix_path.end());
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// Little-endian 16-bit read; bytes 0x20, 0x01 give 0x0120 = 288. The cast to uint8_t first keeps a
// negative char from sign-extending into the high bits.
unsigned u16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The group mirrors the .ico: the same images, byte for byte, in the same order, each 32-bit
// and PNG-compressed.
TEST_P(Resources, IconGroupIsTheIcoWithItsSixSizes) {
  const std::vector<std::uint8_t> ico_bytes = test::read_file(icon_file());
  const std::string ico(ico_bytes.begin(), ico_bytes.end());
  // The .ico starts with a 6-byte header whose image count sits at offset 4, followed by one
  // 16-byte directory entry per image.
  ASSERT_GT(ico.size(), 6u) << narrow(icon_file());
  const auto u32 = [&](std::size_t at) { return std::size_t{u16(ico, at)} | std::size_t{u16(ico, at + 2)} << 16; };
  const unsigned count = u16(ico, 4);

  const std::string group = resource(RT_GROUP_ICON, GetParam().icon_group);
  // A group entry is 14 bytes, not 16, because its last two bytes hold the RT_ICON id instead of a
  // 4-byte file offset; six images give 6 + 84 = 90 bytes.
  ASSERT_EQ(group.size(), 6u + 14u * count) << "one entry per image of the .ico";
  std::vector<unsigned> sizes;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t in_ico = 6 + 16 * i, in_group = 6 + 14 * i;
    // A width byte of 0 stands for 256 pixels, so the largest image is listed as 256.
    sizes.push_back(ico[in_ico] == 0 ? 256u : static_cast<std::uint8_t>(ico[in_ico]));
    SCOPED_TRACE(std::to_string(sizes.back()) + " px");
    EXPECT_EQ(group[in_group], ico[in_ico]);
    // The bit count sits at offset 6 in both the .ico entry and the group entry.
    EXPECT_EQ(u16(group, in_group + 6), 32u) << "bit count";
    const std::string image = resource(RT_ICON, static_cast<int>(u16(group, in_group + 12)));
    // The image's byte size is at +8 and its file offset at +12 of the .ico entry; the ASSERT
    // below keeps substr within the file.
    const std::size_t size = u32(in_ico + 8), offset = u32(in_ico + 12);
    ASSERT_LE(offset + size, ico.size());
    EXPECT_TRUE(image == ico.substr(offset, size)) << "the image of the .ico";
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "PNG-compressed";
  }
  // The order counts: the 32 px image comes first in the .ico and so in the group.
  EXPECT_EQ(sizes, (std::vector<unsigned>{32, 16, 24, 48, 64, 256}));
  // Asks the system itself to build a 32 px icon from the group, beyond comparing bytes.
  EXPECT_NE(::LoadImageW(module_.get(), MAKEINTRESOURCEW(GetParam().icon_group), IMAGE_ICON, 32, 32, 0), nullptr);
}

// Long path awareness: where the system has the opt-in, plain paths past 260 characters reach
// the system's calls too (the product's own file calls take the extended-length form anyway).
TEST_P(Resources, ManifestAsksForCommonControlsSixAndLongPathsAndNothingElse) {
  // The manifest is read as resource id 1.
  const std::string manifest = resource(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                          "</longPathAware>"),
            std::string::npos)
      << manifest;
  // Absence checks: the manifest must not ask for an execution level, a trustInfo block or DPI
  // awareness.
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos) << "no execution level";
  EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
  EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

// What a program's version resource says: the fixed numbers and the texts.
struct Version {
  // The raw high and low words of the fixed file and product versions.
  DWORD file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> texts;
  // The defaulted comparison covers the numbers and every text pair in order; the Versions test
  // compares two programs with it.
  bool operator==(const Version&) const = default;
};

// gtest finds this overload to print a Version in failure messages; the words print in hex.
void PrintTo(const Version& v, std::ostream* out) {
  *out << std::hex << v.file_ms << "." << v.file_ls << " / " << v.product_ms << "." << v.product_ls << std::dec;
  for (const auto& [name, text] : v.texts) *out << " " << name << "=" << text.value_or("(none)");
}

// The version resource of a built program; the texts asked for by name.
std::optional<Version> version_of(const std::wstring& path, std::initializer_list<const wchar_t*> names) {
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
  // A program without a version resource, or an unreadable one, gives nullopt rather than a
  // half-filled Version.
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> info(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" returns the fixed-size block holding the numeric versions.
  if (!::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return std::nullopt;
  Version version{
      fixed->dwFileVersionMS, fixed->dwFileVersionLS, fixed->dwProductVersionMS, fixed->dwProductVersionLS, {}};
  for (const wchar_t* name : names) {
    wchar_t* value = nullptr;
    // Only the one string table named in the query is read. A text missing there stays nullopt but
    // keeps its slot, so texts line up with names by index.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    std::optional<std::string> text;
    if (::VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) text = narrow(value);
    version.texts.emplace_back(narrow(name), std::move(text));
  }
  return version;
}

// "0.16.1" as the fixed resource's two words each: 0x00000010, 0x00010000.
std::pair<DWORD, DWORD> fixed_words(std::string_view dotted) {
  unsigned parts[4] = {};
  std::size_t at = 0;
  for (unsigned& part : parts) {
    while (at < dotted.size() && dotted[at] != '.') part = part * 10 + static_cast<unsigned>(dotted[at++] - '0');
    ++at;
  }
  return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

TEST_P(Resources, VersionNamesTheProductAndTheProjectVersion) {
  // LegalCopyright is asked for last, so it is texts.back() below.
  const std::optional<Version> version = version_of(path_, {L"CompanyName", L"FileDescription", L"FileVersion",
                                                            L"ProductName", L"ProductVersion", L"LegalCopyright"});
  ASSERT_TRUE(version);
  const auto [ms, ls] = fixed_words(KESTRUNE_PROJECT_VERSION);
  EXPECT_EQ(version->file_ms, ms);
  EXPECT_EQ(version->file_ls, ls);
  EXPECT_EQ(version->product_ms, ms);
  EXPECT_EQ(version->product_ls, ls);
  // Wrapped as optional so the expected pairs compare directly with the read ones.
  const std::optional<std::string> project = std::string(KESTRUNE_PROJECT_VERSION);
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
      {"CompanyName", "Kestrune"},       {"FileDescription", "Kestrune Setup"}, {"FileVersion", project},
      {"ProductName", "Kestrune Setup"}, {"ProductVersion", project},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(version->texts[i], expected[i]);
  EXPECT_EQ(version->texts.back().second.has_value(), GetParam().copyright);
}

INSTANTIATE_TEST_SUITE_P(Programs, Resources, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A version bump reaches both programs: their version resources (numbers and texts, the
// setup program's copyright notice aside) and the uninstaller's manifest say the same.
TEST(Versions, BothProgramsCarryTheSameVersion) {
  // LegalCopyright is left out so the setup program's notice does not break the equality.
  const auto names = {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion"};
  const std::optional<Version> setup = version_of(test::built_program(L"kestrune-setup.exe"), names);
  const std::optional<Version> uninstaller = version_of(test::built_program(product::kUninstallerExe), names);
  ASSERT_TRUE(setup);
  ASSERT_TRUE(uninstaller);
  EXPECT_EQ(*setup, *uninstaller);

  const win::UniqueModule module(::LoadLibraryExW(test::built_program(product::kUninstallerExe).c_str(), nullptr,
                                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_TRUE(module);
  const HRSRC found = ::FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(module.get(), found))),
                             ::SizeofResource(module.get(), found));
  EXPECT_NE(manifest.find("name=\"Kestrune.Uninstall\" version=\"" KESTRUNE_PROJECT_VERSION ".0\""), std::string::npos)
      << manifest;
}

}  // namespace
}  // namespace kestrune
