#pragma once
// Writing the two carried executables into the installation folder.

#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"

namespace kestrune::install {

// Decodes the launcher payload (one or more zstd frames) straight into the file at
// `launcher_path`, piece by piece: never more than one input slice and one output piece are
// held in memory. On a failure the partly written file stays.
Status write_launcher_payload(const std::wstring& launcher_path, std::span<const std::uint8_t> payload);

// Writes the uninstaller image to `uninstaller_path` in one piece, from where it lies.
Status write_uninstaller(const std::wstring& uninstaller_path, std::span<const std::uint8_t> image);

}  // namespace kestrune::install
