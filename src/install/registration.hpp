#pragma once
// Registering the installed product for the current user: the application key that records
// the folder, the entry in the list of installed programs, and the kestrune:// URL protocol.

#include <cstdint>
#include <string>

#include "core/result.hpp"

namespace kestrune::install {

// Writes the three key groups under HKEY_CURRENT_USER, overwriting their values and leaving
// anything else in them alone. D is the folder as the user gave it; E and U the two
// executables in it.
Status register_product(const std::wstring& D, const std::wstring& E, const std::wstring& U);

// The total size of the files below `folder`; what cannot be listed counts as nothing. Links
// (junctions, symbolic links) are counted as entries but never walked through, so a link
// back to a parent cannot make the walk endless.
std::uint64_t folder_size(const std::wstring& folder);

// A size in KiB, rounded up, kept to 32 bits, as the list of installed programs wants it.
std::uint32_t size_in_kib(std::uint64_t bytes);

}  // namespace kestrune::install
