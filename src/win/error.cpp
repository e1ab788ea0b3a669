#include "error.hpp"

#include "core/text.hpp"
#include "win/text.hpp"

namespace kestrune::win {

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0 /* neutral, then thread, user and system default languages */, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  std::string message;
  if (length != 0 && buffer != nullptr) message = to_utf8(std::wstring_view(buffer, length));
  if (buffer != nullptr) ::LocalFree(buffer);
  const std::string_view trimmed = trim(message);
  if (trimmed.empty()) return {};
  // Only the end is trimmed: the message is shown as the system wrote it.
  return std::string(message.data(), static_cast<std::size_t>(trimmed.data() + trimmed.size() - message.data()));
}

std::string os_error_text(DWORD code) {
  std::string message = system_message(code);
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace kestrune::win
