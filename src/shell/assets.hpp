#pragma once
// The wizard's files, embedded brotli-compressed at build time and keyed by the absolute path
// under which the page requests them ("/index.html", "/assets/index-….js").

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune {

// One row of the generated table.
struct AssetEntry {
  const char* path;
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // after decompression
};

// The generated table (assets_table.cpp).
std::span<const AssetEntry> asset_entries() noexcept;

// A served file: its bytes, decompressed, and the content type that its extension implies.
struct Asset {
  std::string content_type;
  std::string body;
};

// The file stored under exactly `path` (no query, letter case significant); an error for a
// path that is not in the table, or whose stored data is damaged.
Result<Asset> load_asset(std::string_view path);

// The content type for a file name by its extension; binary data for an unknown one.
std::string_view content_type_for(std::string_view path) noexcept;

// Entries are looked up by exact key; nothing is normalised.
const AssetEntry* find_asset(std::string_view path) noexcept;

}  // namespace kestrune
