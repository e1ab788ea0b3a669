/*
 * Looks up an RCDATA resource of the running executable by id and returns its bytes in place,
 * without copying.
 */
#include "payload/payload.hpp"

#include <windows.h>

namespace kestrune {

std::span<const std::uint8_t> embedded_resource(int id) noexcept {
  HRSRC info = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (info == nullptr) return {};
  HGLOBAL loaded = ::LoadResource(nullptr, info);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  // A failed lookup, load or lock yields an empty span, never a null pointer with a size.
  if (bytes == nullptr) return {};
  return {static_cast<const std::uint8_t*>(bytes), ::SizeofResource(nullptr, info)};
}

}  // namespace kestrune
