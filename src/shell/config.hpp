#pragma once
// The shell's configuration: fixed when the program is built, read once at start-up.

#include <string_view>

namespace kestrune {

struct ShellConfig {
  // Identity.
  std::wstring_view identifier;  // names the web view's data folder

  // The one window.
  std::wstring_view title;
  int width;  // logical pixels, scaled for the monitor's DPI
  int height;

  // The front end: served from the asset table under `local_origin` (plain http), starting
  // at `start_page`. A development build loads it from `dev_server` instead and keeps the
  // web view's developer tools, context menus and browser keys.
  std::wstring_view local_origin;
  std::wstring_view start_page;
  std::wstring_view dev_server;
  bool development;
};

}  // namespace kestrune
