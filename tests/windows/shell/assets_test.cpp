// The embedded asset table against the files it was built from.
#include <gtest/gtest.h>

#include "shell/assets.hpp"
#include "support/test_support.hpp"
#include "win/text.hpp"

namespace kestrune {
namespace {

// The folder the build took the table from: the built wizard.
std::wstring source_folder() { return L"" KESTRUNE_TEST_UI_DIST; }

// The test holds for every entry: `load_asset` must give back exactly the bytes of the file of the
// same path under the source folder. The stored size must also be below the plain size. At least
// one script and one stylesheet must be among the entries.
TEST(Assets, EveryEntryIsItsSourceFileDecompressed) {
  const auto entries = asset_entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_STREQ(entries[0].path, "/index.html");
  bool script = false, style = false;
  for (const AssetEntry& entry : entries) {
    SCOPED_TRACE(entry.path);
    auto asset = load_asset(entry.path);
    ASSERT_TRUE(asset) << asset.error();
    EXPECT_LT(entry.compressed_size, entry.size) << "stored compressed";
    // An entry path such as "/assets/x.js" is appended to the folder, and its slashes are turned
    // into backslashes, giving "<dist>\assets\x.js".
    std::wstring file = source_folder() + win::to_wide(entry.path);
    for (auto& c : file) c = c == L'/' ? L'\\' : c;
    const auto expected = test::read_file(file);
    // An empty read means the file is absent or empty, and either would make the byte comparison
    // below say nothing.
    ASSERT_FALSE(expected.empty()) << test::narrow(file);
    EXPECT_EQ(asset->body, std::string(expected.begin(), expected.end()));
    script |= asset->content_type == "text/javascript; charset=utf-8";
    style |= asset->content_type == "text/css; charset=utf-8";
  }
  EXPECT_TRUE(script);
  EXPECT_TRUE(style);
  EXPECT_EQ(load_asset("/index.html")->content_type, "text/html; charset=utf-8");
}

TEST(Assets, OnlyExactKeysAreFound) {
  // The first ".js" entry is taken, so that a real key, stripped of its leading slash, can be
  // checked below.
  const std::string script = [] {
    for (const AssetEntry& entry : asset_entries()) {
      if (std::string_view(entry.path).ends_with(".js")) return std::string(entry.path);
    }
    return std::string();
  }();
  ASSERT_FALSE(script.empty());
  // Each path is close to a real key but not equal to it. `load_asset` must not fall back from "/"
  // to the page, fold case, drop a query, resolve "." or ".." segments, or accept a key without
  // its leading slash.
  for (const std::string& path : {std::string("/"), std::string("index.html"), std::string("/INDEX.HTML"),
                                  std::string("/index.html?x=1"), std::string("/./index.html"), std::string("/assets/"),
                                  script.substr(1), std::string("/assets/../index.html"), std::string("/nothing.js")}) {
    EXPECT_FALSE(load_asset(path)) << path;
  }
}

TEST(Assets, ContentTypeFollowsTheExtension) {
  // Only the final extension counts: ".tar.gz" ends in an unknown ".gz", and a dot in a folder
  // name, as in "/assets.js/readme", gives no type.
  const std::pair<const char*, const char*> rows[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-1a2b.js", "text/javascript; charset=utf-8"},
      {"/assets/index-1a2b.css", "text/css; charset=utf-8"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/archive.tar.gz", "application/octet-stream"},
      {"/assets.js/readme", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
  };
  for (const auto& [path, type] : rows) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace kestrune
