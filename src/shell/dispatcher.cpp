#include "shell/dispatcher.hpp"

#include "win/error.hpp"

namespace kestrune {
namespace {

constexpr wchar_t kClassName[] = L"KestruneUiDispatcher";
constexpr UINT kWake = WM_APP + 1;

}  // namespace

Result<std::unique_ptr<UiDispatcher>> UiDispatcher::create() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("register the dispatcher window class: " + win::last_error_text());
  }
  win::UniqueWindow window(
      ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr));
  if (!window) return fail("create the dispatcher window: " + win::last_error_text());
  const HWND handle = window.get();
  std::unique_ptr<UiDispatcher> dispatcher(new UiDispatcher(std::move(window)));
  ::SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dispatcher.get()));
  return dispatcher;
}

UiDispatcher::~UiDispatcher() {
  shut_down();
  // The window goes with its member; a wake-up still in the thread's queue finds nobody.
  ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

bool UiDispatcher::post(std::function<void()> task) noexcept {
  try {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    queue_.push_back(std::move(task));
  } catch (...) {
    return false;  // out of memory: as good as shut down
  }
  // One wake-up per task. Should the thread's queue be full, the task still runs with the
  // next wake-up, in order.
  ::PostMessageW(window_.get(), kWake, 0, 0);
  return true;
}

void UiDispatcher::shut_down() noexcept {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    dropped.swap(queue_);
  }
  // `dropped` goes here, outside the lock: a task's captures may take time to destroy.
}

void UiDispatcher::run_pending() noexcept {
  // One task at a time: a task that enters a modal loop lets the later ones run from it,
  // still in order.
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A task must not take the window procedure down; tasks report their own failures.
    }
  }
}

LRESULT CALLBACK UiDispatcher::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWake) {
    if (auto* self = reinterpret_cast<UiDispatcher*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) self->run_pending();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestrune
