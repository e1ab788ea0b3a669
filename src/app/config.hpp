#pragma once
// The setup program's shell configuration, shared by the product (WebView2) and the browser
// host so that both show the wizard the same way.

#include "app/build_settings.hpp"
#include "shell/config.hpp"

namespace kestrune {

inline constexpr ShellConfig kShellConfig{
    .identifier = L"com.kestrune.installer",
    .title = L"Установка Kestrune",
    .width = 560,
    .height = 440,
    // The wizard's own files come from the asset table under this .localhost name, never
    // from the network: every request under it is answered by the program (a miss with 404).
    // The page does reach the network for one thing, the web fonts that its style sheet
    // imports from a public font service; without a connection it shows the system's fonts.
    .local_origin = L"http://kestrune.localhost",
    .start_page = L"/index.html",
    .dev_server = build::kDevServer,
    .development = build::kDevBuild,
};

}  // namespace kestrune
