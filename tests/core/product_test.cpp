// The product's names as every installation so far has stored them. Spelled out here, not
// taken from core/product.hpp: a change there would leave earlier installations behind (an
// uninstaller that no longer finds its keys, links that stay), and must be a decision.
#include <gtest/gtest.h>

#include <iterator>
#include <string_view>
#include <utility>

#include "core/product.hpp"

namespace kestrune {
namespace {

TEST(ProductNames, AreTheStoredOnes) {
  const std::pair<std::wstring_view, std::wstring_view> names[] = {
      {product::kAppKey, L"Software\\Kestrune\\Kestrune"},
      {product::kVendorKey, L"Software\\Kestrune"},
      {product::kOwnedFolderValue, L"OwnedFolder"},
      {product::kUninstallKey, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune"},
      {product::kProtocolKey, L"Software\\Classes\\kestrune"},
      {product::kProtocolIconKey, L"Software\\Classes\\kestrune\\DefaultIcon"},
      {product::kProtocolCommandKey, L"Software\\Classes\\kestrune\\shell\\open\\command"},
      {product::kLinkName, L"Kestrune.lnk"},
      {product::kAppUserModelId, L"com.kestrune.app"},
      {product::kDataFolder, L"com.kestrune.app"},
      {product::kLauncherExe, L"kestrune.exe"},
      {product::kUninstallerExe, L"uninstall.exe"},
  };
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_TRUE(names[i].first == names[i].second) << "row " << i;
}

}  // namespace
}  // namespace kestrune
