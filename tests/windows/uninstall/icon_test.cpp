// The uninstaller's icon.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "uninstall_support.hpp"

namespace kestrune::uninstall {
namespace {

using test::Image;
using test::narrow;

#ifdef KESTRUNE_ICON_FILE
// The group mirrors the .ico that the setup program carries too: the same images, byte for
// byte, in the same order.
TEST(Resources, IconGroupIsTheSetupProgramsIcon) {
  const std::wstring ico_path = test::source_path(KESTRUNE_ICON_FILE);
  const std::vector<std::uint8_t> ico = test::read_file(ico_path);
  ASSERT_GT(ico.size(), 6u) << narrow(ico_path);
  // u16 reads a little-endian 16-bit value from either a byte vector or a std::string; the uint8_t
  // casts keep a signed char from sign-extending.
  const auto u16 = [](const auto& bytes, std::size_t at) {
    return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  };
  const auto u32 = [&](std::size_t at) { return std::size_t{u16(ico, at)} | std::size_t{u16(ico, at + 2)} << 16; };
  // The image count is at offset 4 of the .ico header. Directory entries are 16 bytes each from
  // offset 6; group entries are 14 bytes, with the RT_ICON id at +12.
  const unsigned count = u16(ico, 4);

  Image image;
  const std::string group = image.resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  ASSERT_EQ(group.size(), 6u + 14u * count) << "one entry per image of the .ico";
  std::vector<unsigned> widths;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t in_ico = 6 + 16 * i, in_group = 6 + 14 * i;
    // A width byte of 0 stands for 256.
    widths.push_back(ico[in_ico] == 0 ? 256 : ico[in_ico]);
    EXPECT_EQ(static_cast<std::uint8_t>(group[in_group]), ico[in_ico]) << "image " << i;
    const std::string bytes = image.resource(RT_ICON, MAKEINTRESOURCEW(u16(group, in_group + 12)));
    // Each .ico entry holds the image's byte size at +8 and its file offset at +12.
    const std::size_t size = u32(in_ico + 8), offset = u32(in_ico + 12);
    ASSERT_LE(offset + size, ico.size());
    EXPECT_TRUE(bytes == std::string(ico.begin() + static_cast<std::ptrdiff_t>(offset),
                                     ico.begin() + static_cast<std::ptrdiff_t>(offset + size)))
        << "image " << i;
  }
  std::sort(widths.begin(), widths.end());
  // Sorting makes the size check independent of image order; the resource bytes were already
  // matched image by image.
  EXPECT_EQ(widths, (std::vector<unsigned>{16, 24, 32, 48, 64, 256}));
}
#endif

}  // namespace
}  // namespace kestrune::uninstall
