#pragma once
// The setup program's shell configuration, shared by the product (WebView2) and the browser
// host so that both show the wizard the same way.

#include "app/build_settings.hpp"
#include "shell/config.hpp"

namespace kestrune {

inline constexpr ShellConfig kShellConfig{
    .product_name = "Kestrune Setup",
    .version = "0.16.1",
    .identifier = L"com.kestrune.installer",
    .package_name = "kestrune-installer",
    .package_description = "Kestrune — кастомный инсталлер",
    .window_label = "main",
    .title = L"Установка Kestrune",
    .width = 560,
    .height = 440,
    // A .localhost name never leaves the machine, and every request under it is answered
    // from the asset table (a miss with 404), so nothing reaches the network.
    .local_origin = L"http://kestrune.localhost",
    .start_page = L"/index.html",
    .dev_server = build::kDevServer,
    .development = build::kDevBuild,
};

}  // namespace kestrune
