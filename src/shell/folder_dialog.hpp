#pragma once
// The system's open dialog, for the page's "Обзор".

#include <windows.h>

#include <optional>
#include <string>

#include "core/result.hpp"

namespace kestrune {

// Shows the open dialog (folders only when `directory`, else files), one selection, owned by
// `owner` (may be null). The chosen path; nothing when the user cancelled. Needs COM on the
// calling thread.
Result<std::optional<std::string>> show_open_dialog(HWND owner, bool directory);

}  // namespace kestrune
