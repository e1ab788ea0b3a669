#pragma once
// Writing the two carried executables into the installation folder.

#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"

namespace kestrune::install {

// Decodes the launcher payload (one or more zstd frames) straight into the file E, piece by
// piece: never more than one input slice and one output piece are held in memory. On a
// failure the partly written E stays.
Status write_launcher_payload(const std::wstring& E, std::span<const std::uint8_t> payload);

// Writes the uninstaller image to U in one piece, from where it lies.
Status write_uninstaller(const std::wstring& U, std::span<const std::uint8_t> image);

}  // namespace kestrune::install
