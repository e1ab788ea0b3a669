#include "shell/window.hpp"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <string>

#include "win/error.hpp"

namespace kestrune {
namespace {

constexpr wchar_t kClassName[] = L"KestruneSetupWindow";
constexpr int kIconResource = 1;  // the program icon group

// The monitor the window opens on, its work area and its DPI.
struct Placement {
  RECT work{};
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
};

Placement primary_monitor() noexcept {
  Placement placement;
  HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (::GetMonitorInfoW(monitor, &info)) {
    placement.work = info.rcWork;
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &placement.work, 0);
  }
  UINT dpi_x = 0, dpi_y = 0;
  if (SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x != 0) placement.dpi = dpi_x;
  return placement;
}

HICON load_icon(HINSTANCE instance, int metric, UINT dpi) {
  const int size = ::GetSystemMetricsForDpi(metric, dpi);
  return static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

void enable_per_monitor_dpi() noexcept {
  if (::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  // Older systems: per-monitor (v1), else system-wide awareness. Failing because the
  // awareness is already set is fine.
  if (SUCCEEDED(::SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE))) return;
  ::SetProcessDPIAware();
}

SIZE MainWindow::scaled_size(UINT dpi) const noexcept {
  return SIZE{::MulDiv(config_.width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
              ::MulDiv(config_.height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
}

Result<std::unique_ptr<MainWindow>> MainWindow::create(const ShellConfig& config, WindowEvents events) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  std::unique_ptr<MainWindow> window(new MainWindow(config, std::move(events)));
  const Placement placement = primary_monitor();
  window->big_icon_.reset(load_icon(instance, SM_CXICON, placement.dpi));
  window->small_icon_.reset(load_icon(instance, SM_CXSMICON, placement.dpi));

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClassName;
  window_class.hIcon = window->big_icon_.get();
  window_class.hIconSm = window->small_icon_.get();
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("register the window class: " + win::last_error_text());
  }

  const SIZE size = window->scaled_size(placement.dpi);
  const int x = placement.work.left + (placement.work.right - placement.work.left - size.cx) / 2;
  const int y = placement.work.top + (placement.work.bottom - placement.work.top - size.cy) / 2;
  const std::wstring title(config.title);
  HWND handle = ::CreateWindowExW(kMainWindowExStyle, kClassName, title.c_str(), kMainWindowStyle, x, y, size.cx,
                                  size.cy, nullptr, nullptr, instance, window.get());
  if (handle == nullptr) return fail("create the window: " + win::last_error_text());
  // The class may have been registered earlier without our icons (a second window).
  if (window->big_icon_) {
    ::SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->big_icon_.get()));
  }
  if (window->small_icon_) {
    ::SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->small_icon_.get()));
  }

  // With the frame computed away, a one-pixel frame extended into the client area keeps the
  // compositor's drop shadow around the window. Cosmetic: a failure changes nothing else.
  const MARGINS shadow{1, 1, 1, 1};
  ::DwmExtendFrameIntoClientArea(handle, &shadow);
  ::SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  ::ShowWindow(handle, SW_SHOWNORMAL);
  ::UpdateWindow(handle);
  return window;
}

MainWindow::~MainWindow() {
  // The window goes with its member, without calling back into this half-destroyed object.
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

RECT MainWindow::client_rect() const noexcept {
  RECT rect{};
  ::GetClientRect(handle(), &rect);
  return rect;
}

void MainWindow::minimize() noexcept { ::ShowWindow(handle(), SW_MINIMIZE); }

void MainWindow::close() noexcept { ::PostMessageW(handle(), WM_CLOSE, 0, 0); }

void MainWindow::start_dragging() noexcept {
  // The request comes from a press on the page; by the time it arrives the button may be
  // up again, and a move loop started then would follow the pointer until the next click.
  const int button = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if ((::GetAsyncKeyState(button) & 0x8000) == 0) return;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // The web view's window holds the mouse capture; the move loop needs it back.
  ::ReleaseCapture();
  ::PostMessageW(handle(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

void MainWindow::focus() noexcept {
  if (::IsIconic(handle())) ::ShowWindow(handle(), SW_RESTORE);
  ::SetForegroundWindow(handle());
  ::SetFocus(handle());
}

LRESULT CALLBACK MainWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_.reset(window);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  try {
    return self->handle(message, wparam, lparam);
  } catch (...) {
    // Nothing may unwind through the system's window procedure dispatch.
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND window = window_.get();
  switch (message) {
    case WM_NCCALCSIZE:
      // The whole window is client area: no native frame or title bar.
      if (wparam) return 0;
      break;
    case WM_NCHITTEST:
      // Nothing of a frame exists to resize by; moves come from start_dragging().
      return HTCLIENT;
    case WM_NCLBUTTONDBLCLK:
      return 0;  // a double click on the page's title bar never maximises
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_MAXIMIZE:
        case SC_SIZE:
          return 0;
        default:
          break;
      }
      break;
    case WM_GETMINMAXINFO: {
      const SIZE size = scaled_size(::GetDpiForWindow(window));
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{size.cx, size.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED && events_.resized) events_.resized(client_rect());
      return 0;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      return 0;
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_CLOSE:
      ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (events_.destroyed) events_.destroyed();
      return 0;
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      (void)window_.release();  // the system has destroyed it
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestrune
