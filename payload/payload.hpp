#pragma once
// The build inputs that the setup program carries as RCDATA resources, read in place.

#include <cstdint>
#include <span>

#include "payload/payload_ids.h"

namespace kestrune {

// The bytes of a resource of this executable, straight from its mapped image (never
// copied); empty when the resource is missing.
std::span<const std::uint8_t> embedded_resource(int id) noexcept;

inline std::span<const std::uint8_t> launcher_payload() noexcept { return embedded_resource(KESTRUNE_RES_LAUNCHER); }
inline std::span<const std::uint8_t> uninstaller_image() noexcept {
  return embedded_resource(KESTRUNE_RES_UNINSTALLER);
}
inline std::span<const std::uint8_t> bootstrapper_image() noexcept {
  return embedded_resource(KESTRUNE_RES_BOOTSTRAPPER);
}

}  // namespace kestrune
