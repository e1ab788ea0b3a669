#pragma once
// Brings work onto the UI thread: any thread posts, the UI thread runs each task in posting
// order from whatever message loop it is in (the main loop, a dialog's, a window drag's).

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/result.hpp"
#include "win/raii.hpp"

namespace kestrune {

class UiDispatcher {
 public:
  // Creates the dispatcher for the calling thread, which becomes the UI thread.
  static Result<std::unique_ptr<UiDispatcher>> create();
  ~UiDispatcher();
  UiDispatcher(const UiDispatcher&) = delete;
  UiDispatcher& operator=(const UiDispatcher&) = delete;

  // Any thread. False, and the task is dropped, once the dispatcher has shut down.
  bool post(std::function<void()> task) noexcept;

  // UI thread. Takes no more tasks and drops those not yet run.
  void shut_down() noexcept;

 private:
  explicit UiDispatcher(win::UniqueWindow window) : window_(std::move(window)) {}
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_pending() noexcept;

  win::UniqueWindow window_;  // message-only: receives the wake-ups even inside modal loops
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool open_ = true;
};

}  // namespace kestrune
