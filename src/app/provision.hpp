#pragma once
// Making sure the WebView2 runtime is present before any window exists: look for it, and
// when it is missing run the bootstrapper that the program carries, then look again.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "shell/webview2_runtime.hpp"

namespace kestrune {

// Shows a message and returns once the user has dismissed it.
using MessageBoxFn = std::function<void(std::string_view caption, std::string_view text)>;

// The blocking, topmost message box of the start-up phase: one OK button, no icon, no owner.
void show_message_box(std::string_view caption, std::string_view text);

// The version of the installed runtime from the first client key (in order) whose `pv` is
// usable; nothing when none is.
std::optional<std::string> webview2_version(std::span<const RuntimeKey> keys = kRuntimeClientKeys);

// Success when the runtime is present, or could be installed with `bootstrapper` (the
// bootstrapper's bytes); otherwise the Russian error text to show. `show` is the message
// box; `keys` where the runtime is looked for.
Status ensure_webview2(std::span<const std::uint8_t> bootstrapper, const MessageBoxFn& show,
                       std::span<const RuntimeKey> keys = kRuntimeClientKeys);

// The bootstrapper's file: "kestrune_webview2_setup.exe" in the user's temporary folder.
std::wstring bootstrapper_path();

}  // namespace kestrune
