/*
 * Serves the embedded wizard files. find_asset scans the generated table in order for an exact
 * path, content_type_for picks a type from the extension, and load_asset joins the two, decoding
 * the entry's brotli data into a body sized beforehand from the table.
 */
#include "shell/assets.hpp"

#include <array>
#include <utility>

#include <brotli/decode.h>

namespace kestrune {

std::string_view content_type_for(std::string_view path) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
  }};
  // Only a dot after the last slash counts, matched case-sensitively: "/a/index.html" gives
  // ".html", while "/v1.2/app" and "/INDEX.HTML" get binary data.
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = path.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

const AssetEntry* find_asset(std::string_view path) noexcept {
  for (const AssetEntry& entry : asset_entries()) {
    if (path == entry.path) return &entry;
  }
  return nullptr;
}

Result<Asset> load_asset(std::string_view path) {
  const AssetEntry* entry = find_asset(path);
  if (entry == nullptr) return fail("no asset " + std::string(path));
  // The table's size is both the buffer and the decoder's limit; output of any other length is
  // refused as damaged.
  Asset asset{std::string(content_type_for(path)), std::string(entry->size, '\0')};
  std::size_t decoded = asset.body.size();
  const auto status = BrotliDecoderDecompress(entry->compressed_size, entry->compressed, &decoded,
                                              reinterpret_cast<std::uint8_t*>(asset.body.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) {
    return fail("asset " + std::string(path) + " is damaged");
  }
  return asset;
}

}  // namespace kestrune
