#pragma once
// Finding and answering a message box shown by this or another process, as a user would.

#include <windows.h>

#include <optional>
#include <string>

#include "support/test_support.hpp"

namespace kestrune::test {

struct SeenBox {
  std::wstring caption;
  std::wstring text;
  DWORD ex_style = 0;
  int buttons = 0;        // push buttons in the box
  bool has_icon = false;  // a static control showing an icon
};

// Waits up to `timeout_ms` for a dialog-class window with this caption, reads it, then
// presses its (first) button. Nothing when no such box appeared in time.
// Under Wine a box shown with MB_TOPMOST does not carry WS_EX_TOPMOST (on Windows it does).
inline std::optional<SeenBox> answer_message_box(const wchar_t* caption, DWORD timeout_ms = 60000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  HWND box = nullptr;
  while ((box = ::FindWindowW(L"#32770", caption)) == nullptr) {
    if (::GetTickCount64() > deadline) return std::nullopt;
    ::Sleep(50);
  }
  SeenBox seen;
  seen.caption = caption;
  wchar_t text[4096] = L"";
  ::GetDlgItemTextW(box, 0xFFFF, text, 4096);  // the text control of a message box
  seen.text = text;
  seen.ex_style = static_cast<DWORD>(::GetWindowLongPtrW(box, GWL_EXSTYLE));
  struct Scan {
    SeenBox* seen;
    HWND button = nullptr;
  } scan{&seen};
  ::EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Scan*>(param);
        wchar_t name[32] = L"";
        ::GetClassNameW(child, name, 32);
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
        if (std::wstring(name) == L"Button" && ::IsWindowVisible(child)) {
          ++s->seen->buttons;
          if (s->button == nullptr) s->button = child;
        }
        if (std::wstring(name) == L"Static" && (style & SS_TYPEMASK) == SS_ICON && ::IsWindowVisible(child) &&
            ::SendMessageW(child, STM_GETICON, 0, 0) != 0) {
          s->seen->has_icon = true;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&scan));
  if (scan.button != nullptr) {
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(scan.button), BN_CLICKED),
                   reinterpret_cast<LPARAM>(scan.button));
  }
  return seen;
}

}  // namespace kestrune::test
