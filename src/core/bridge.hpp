#pragma once
// The page <-> native protocol (docs/bridge.md) as pure pieces, shared by the WebView2 host
// and the browser host: reading a call, the texts of replies and events, and the listener
// table. The host does the rest: where a command runs and how its messages travel.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "core/commands.hpp"
#include "core/json.hpp"

namespace kestrune {

// A call of one of the table's commands.
struct Call {
  std::uint64_t id;
  const Command* command;  // never null
  Json args;               // always an object
};

// A message that runs nothing: the failure that answers it, under its id when it has a usable
// one (null otherwise).
struct Refusal {
  std::optional<std::uint64_t> id;
  std::string error;
};

// Reads one page-to-native message and passes its name through the grant check. Never throws.
std::variant<Call, Refusal> parse_call(std::string_view message) noexcept;

std::string format_reply(const std::optional<std::uint64_t>& id, const Answer& answer);
std::string format_event(std::string_view event, const Json& payload);

// Which events the page listens to: `event.listen` until the matching `event.unlisten`.
// An event is sent to the page only while its name has a listener.
class Listeners {
 public:
  std::uint64_t listen(const std::string& event);
  void unlisten(std::string_view event, std::uint64_t id);
  bool has(std::string_view event) const;

 private:
  std::map<std::string, std::set<std::uint64_t>, std::less<>> by_event_;
  std::uint64_t next_ = 1;
};

}  // namespace kestrune
