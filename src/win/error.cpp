/*
 * Turns operating-system error codes and HRESULTs into UTF-8 text. system_message has
 * FormatMessageW allocate the text, converts it and trims its end; os_error_text and
 * com_error_text build on it, the COM one preferring the thread's error description.
 */
#include "win/error.hpp"

#include <oleauto.h>

#include <cstdio>

#include "core/text.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune::win {

namespace {

std::string trimmed_end(std::string text) {
  const std::string_view kept = trim(text);
  // kept is assumed to point into text, so its end minus text's start is the length to keep;
  // leading white space stays, and text of only white space becomes empty.
  text.resize(kept.empty() ? 0 : static_cast<std::size_t>(kept.data() + kept.size() - text.data()));
  return text;
}

}  // namespace

std::string system_message(DWORD code) {
  UniqueLocalString buffer;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0 /* neutral, then thread, user and system default languages */,
                       reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::string message;
  // An empty message here, with no system text, lets the callers put in their own fallback.
  if (length != 0 && buffer) message = to_utf8(std::wstring_view(buffer.get(), length));
  // Only the end is trimmed: the message is shown as the system wrote it.
  return trimmed_end(std::move(message));
}

std::string os_error_text(DWORD code) {
  std::string message = system_message(code);
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

std::string com_error_text(HRESULT hr) {
  std::string message;
  IErrorInfo* raw = nullptr;
  if (::GetErrorInfo(0, &raw) == S_OK && raw != nullptr) {
    const auto info = ComPtr<IErrorInfo>::attach(raw);
    UniqueBstr description;
    if (SUCCEEDED(info->GetDescription(description.put())) && description) {
      message = trimmed_end(to_utf8(std::wstring_view(description.get(), ::SysStringLen(description.get()))));
    }
  }
  // With no description, the HRESULT's bits are passed as the code to look up.
  if (message.empty()) message = system_message(static_cast<DWORD>(hr));
  // "0x" plus eight hex digits and the NUL need 11 chars, so 16 is enough.
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
  return message.empty() ? std::string(code) : message + " (" + code + ")";
}

}  // namespace kestrune::win
