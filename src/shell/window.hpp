#pragma once
// The setup program's one window: frameless with the system's drop shadow, a fixed size in
// logical pixels scaled for its monitor's DPI, centred, minimisable but neither resizable
// nor maximisable. The page draws its own title bar and asks for moves through
// start_dragging().

#include <windows.h>

#include <functional>
#include <memory>

#include "core/result.hpp"
#include "shell/config.hpp"
#include "win/raii.hpp"

namespace kestrune {

// Makes the process per-monitor DPI aware (v2 where the system has it). Call before the
// first window.
void enable_per_monitor_dpi() noexcept;

struct WindowEvents {
  std::function<void(RECT client)> resized;  // the client area, in physical pixels
  std::function<void()> moved;
  std::function<void()> focused;
  std::function<void()> destroyed;  // the window is gone; the host ends its loop
};

class MainWindow {
 public:
  // Creates and shows the window.
  static Result<std::unique_ptr<MainWindow>> create(const ShellConfig& config, WindowEvents events);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const noexcept { return window_.get(); }
  RECT client_rect() const noexcept;

  void minimize() noexcept;
  // Closes the window as its close button would; `destroyed` follows.
  void close() noexcept;
  // Starts the system's move loop for a left button that is down now.
  void start_dragging() noexcept;
  void focus() noexcept;

 private:
  MainWindow(const ShellConfig& config, WindowEvents events) : config_(config), events_(std::move(events)) {}
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  SIZE scaled_size(UINT dpi) const noexcept;

  ShellConfig config_;
  WindowEvents events_;
  // The icons outlive the window that shows them.
  win::UniqueIcon big_icon_;
  win::UniqueIcon small_icon_;
  win::UniqueWindow window_;  // empty once the system has destroyed the window
};

// The window styles, for tests: no thick frame and no maximise box, so the system offers
// neither resizing nor maximising.
inline constexpr DWORD kMainWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
inline constexpr DWORD kMainWindowExStyle = WS_EX_APPWINDOW;

}  // namespace kestrune
