#pragma once
// Asking the system for an answer whose length only the system knows: one loop for every call
// that fills a caller's buffer and says when it was too small.

#include <windows.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace kestrune::win {

// What one call made of the buffer it was given.
struct Fill {
  enum class Kind { failed, fits, grow };
  Kind kind = Kind::failed;
  std::size_t size = 0;  // fits: the units written; grow: the units needed, 0 when unknown

  static Fill failed() noexcept { return {Kind::failed, 0}; }
  static Fill fits(std::size_t written) noexcept { return {Kind::fits, written}; }
  static Fill grow(std::size_t needed) noexcept { return {Kind::grow, needed}; }
};

// The answer of the calls that return 0 on failure, the length written (NUL not counted) when
// it fits, and otherwise the size needed (NUL counted) or, when they truncate instead, the
// capacity itself (GetModuleFileNameW).
inline Fill counted_fill(DWORD length, DWORD capacity) noexcept {
  if (length == 0) return Fill::failed();
  if (length < capacity) return Fill::fits(length);
  return Fill::grow(length > capacity ? length : 0);
}

// Calls `ask(buffer.data(), capacity)` (capacity a DWORD, in units of the buffer) until the
// answer fits or the call fails; the buffer keeps its size as the first capacity, grows to
// what the system reports it needs, or doubles when the system cannot tell. The value may
// change between two calls, so each call's own report counts. On success the buffer holds
// exactly the units written; false when the call failed or would need more than `limit` units.
template <class Buffer, class Ask>
bool ask_growing(Buffer& buffer, Ask&& ask, std::size_t limit = std::numeric_limits<DWORD>::max()) {
  if (buffer.empty()) buffer.resize(MAX_PATH);
  while (buffer.size() <= limit) {
    const Fill fill = ask(buffer.data(), static_cast<DWORD>(buffer.size()));
    switch (fill.kind) {
      case Fill::Kind::failed:
        return false;
      case Fill::Kind::fits:
        buffer.resize(fill.size);
        return true;
      case Fill::Kind::grow:
        buffer.resize(fill.size > buffer.size() ? fill.size : buffer.size() * 2);
        break;
    }
  }
  return false;
}

// The text a call of the counted kind (counted_fill) writes, `call(buffer, capacity)`
// returning its DWORD; nothing when it fails or would need more than `limit` units.
template <class Call>
std::optional<std::wstring> ask_text(Call&& call, std::size_t limit = std::numeric_limits<DWORD>::max()) {
  std::wstring text(MAX_PATH, L'\0');
  const bool answered = ask_growing(
      text, [&call](wchar_t* data, DWORD capacity) { return counted_fill(call(data, capacity), capacity); }, limit);
  if (!answered) return std::nullopt;
  return text;
}

}  // namespace kestrune::win
