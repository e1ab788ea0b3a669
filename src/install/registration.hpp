#pragma once
// Registering the installed product for the current user: the application key that records
// the folder, the entry in the list of installed programs, and the kestrune:// URL protocol.

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "install/layout.hpp"

namespace kestrune::install {

// Writes the three key groups under the layout's registry root, overwriting their values and
// leaving anything else in them alone. `install_dir` is the folder as the user gave it;
// `launcher_path` and `uninstaller_path` the two executables in it.
Status register_product(const Layout& layout, const std::wstring& install_dir, const std::wstring& launcher_path,
                        const std::wstring& uninstaller_path);

// The total size of the files below `folder`; what cannot be listed counts as nothing. Links
// (junctions, symbolic links) are counted as entries but never walked through, so a link
// back to a parent cannot make the walk endless.
std::uint64_t folder_size(const std::wstring& folder);

// A size in KiB, rounded up, kept to 32 bits, as the list of installed programs wants it.
std::uint32_t size_in_kib(std::uint64_t bytes);

}  // namespace kestrune::install
