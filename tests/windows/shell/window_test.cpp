// The product's window under Wine's X11 driver (a private Xvfb): size, place, frame and the
// system gestures it must refuse.
#include <gtest/gtest.h>

#include "app/config.hpp"
#include "shell/window.hpp"
#include "support/test_support.hpp"

namespace kestrune {
namespace {

// The product's own configuration: these tests check the window it really gets.
constexpr const ShellConfig& kConfig = kShellConfig;

// Dispatches what the thread's queue holds now.
void drain() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
}

// Dispatches messages as they come until `done` holds; false when it still does not after
// 5 s, a bound that only tells a slow system from a state that never comes.
template <class Done>
bool pump_until(Done done) {
  const ULONGLONG deadline = ::GetTickCount64() + 5000;
  for (drain(); !done(); drain()) {
    if (::GetTickCount64() > deadline) return false;
    // Some states (the pointer's buttons) change without a message to this thread.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

bool left_button_down() { return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

RECT window_rect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class MainWindowTest : public ::testing::Test {
 protected:
  std::vector<RECT> resizes;
  int destroyed = 0;
  std::unique_ptr<MainWindow> window;

  void SetUp() override {
    WindowEvents events;
    events.resized = [this](RECT client) { resizes.push_back(client); };
    events.destroyed = [this] { ++destroyed; };
    auto created = MainWindow::create(kConfig, std::move(events));
    ASSERT_TRUE(created) << created.error();
    window = std::move(*created);
    drain();
  }
  HWND handle() const { return window->handle(); }
};

TEST_F(MainWindowTest, OpensFramelessCentredAndTitled) {
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT bounds = window_rect(handle());
  EXPECT_EQ(bounds.right - bounds.left, 560);
  EXPECT_EQ(bounds.bottom - bounds.top, 440);
  EXPECT_EQ(bounds.left, work.left + (work.right - work.left - 560) / 2);
  EXPECT_EQ(bounds.top, work.top + (work.bottom - work.top - 440) / 2);
  EXPECT_TRUE(window->client_rect() == (RECT{0, 0, 560, 440})) << "no native frame or title bar";

  wchar_t title[64] = L"";
  ::GetWindowTextW(handle(), title, 64);
  EXPECT_EQ(std::wstring(title), L"Установка Kestrune");
  EXPECT_TRUE(::IsWindowVisible(handle()));
  const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(handle(), GWL_EXSTYLE));
  EXPECT_FALSE(ex_style & WS_EX_TOPMOST);
  EXPECT_FALSE(ex_style & WS_EX_TOOLWINDOW) << "shown in the task bar";
  EXPECT_FALSE(ex_style & WS_EX_ACCEPTFILES) << "file drops are the page's";
}

TEST_F(MainWindowTest, TheSystemOffersNeitherResizingNorMaximising) {
  const RECT before = window_rect(handle());
  ::SendMessageW(handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ::SendMessageW(handle(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);  // double click on a drag area
  ::SendMessageW(handle(), WM_SYSCOMMAND, SC_SIZE, 0);         // would start a sizing loop
  drain();                                                     // whatever these posted
  EXPECT_FALSE(::IsZoomed(handle()));
  EXPECT_TRUE(window_rect(handle()) == before);

  // The edges are page, not a frame to drag.
  for (POINT edge : {POINT{before.left, before.top + 100}, POINT{before.right - 1, before.bottom - 1},
                     POINT{before.left + 200, before.top}}) {
    EXPECT_EQ(::SendMessageW(handle(), WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTCLIENT);
  }
}

TEST_F(MainWindowTest, MinimisesAndComesBack) {
  window->minimize();
  ASSERT_TRUE(pump_until([&] { return ::IsIconic(handle()) != FALSE; }));
  window->focus();
  ASSERT_TRUE(pump_until([&] { return ::IsIconic(handle()) == FALSE; }));
  EXPECT_TRUE(window_rect(handle()).right - window_rect(handle()).left == 560) << "restored at its size";
}

TEST_F(MainWindowTest, FollowsTheSuggestedRectangleWhenTheDpiChanges) {
  // What the system sends when the window moves to a 150 % monitor.
  RECT suggested{100, 80, 100 + 840, 80 + 660};
  ::SendMessageW(handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_TRUE(pump_until([&] { return window_rect(handle()) == suggested; }));
  ASSERT_FALSE(resizes.empty());
  EXPECT_TRUE(resizes.back() == (RECT{0, 0, 840, 660})) << "the web view follows";
}

TEST_F(MainWindowTest, DraggingStartsOnlyWhileTheButtonIsDown) {
  // The page's request may arrive after the button went up: no move loop then.
  window->start_dragging();
  MSG message;
  EXPECT_FALSE(::PeekMessageW(&message, handle(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_NOREMOVE));

  const RECT bounds = window_rect(handle());
  ::SetCursorPos(bounds.left + 100, bounds.top + 10);
  INPUT press{};
  press.type = INPUT_MOUSE;
  press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  ASSERT_EQ(::SendInput(1, &press, sizeof(press)), 1u);
  ASSERT_TRUE(pump_until(left_button_down));
  window->start_dragging();
  const bool started = ::PeekMessageW(&message, handle(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE);
  INPUT release = press;
  release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(1, &release, sizeof(release));
  EXPECT_TRUE(pump_until([] { return !left_button_down(); }));
  ASSERT_TRUE(started) << "a move by the caption, as the system's own title bar would start";
  EXPECT_EQ(message.wParam, static_cast<WPARAM>(HTCAPTION));
}

TEST_F(MainWindowTest, ClosingDestroysTheWindowAndSaysSo) {
  window->close();
  ASSERT_TRUE(pump_until([&] { return destroyed > 0; }));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(::IsWindow(handle()));
}

}  // namespace
}  // namespace kestrune
