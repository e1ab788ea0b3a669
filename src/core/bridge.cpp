/*
 * Turns raw page messages into calls or refusals, builds the reply and event texts the host sends,
 * and keeps the listener table. parse_call checks the envelope in order: valid JSON, an object, an
 * unsigned id, a text cmd, object args, then the grant check through classify. Refusals found
 * before the id is read carry no id; later ones carry it, so the page can match the failure to its
 * call.
 */
#include "core/bridge.hpp"

namespace kestrune {

std::variant<Call, Refusal> parse_call(std::string_view message) noexcept {
  try {
    auto parsed = parse_json(message);
    if (!parsed) return Refusal{std::nullopt, "invalid message: " + parsed.error()};
    Json& call = *parsed;
    if (!call.is_object()) return Refusal{std::nullopt, "invalid message: not a JSON object"};

    auto id_it = call.find("id");
    if (id_it == call.end() || !id_it->is_number_unsigned()) return Refusal{std::nullopt, "invalid message: no id"};
    const auto id = id_it->get<std::uint64_t>();

    auto cmd_it = call.find("cmd");
    if (cmd_it == call.end() || !cmd_it->is_string()) return Refusal{id, "invalid message: cmd must be a text"};
    auto args_it = call.find("args");
    // A missing or null args becomes an empty object. Moving the member out leaves it in the
    // object, so cmd_it still points at cmd for the lookup below.
    Json args = (args_it == call.end() || args_it->is_null()) ? Json::object() : std::move(*args_it);
    if (!args.is_object()) return Refusal{id, "invalid message: args must be an object"};

    auto command = classify(cmd_it->get_ref<const std::string&>());
    if (!command) return Refusal{id, std::move(command).error()};
    return Call{id, *command, std::move(args)};
  } catch (...) {
    // Anything thrown on the way, such as a failed allocation, becomes an id-less refusal, which
    // keeps the noexcept promise.
    return Refusal{std::nullopt, "invalid message"};
  }
}

std::string format_reply(const std::optional<std::uint64_t>& id, const Answer& answer) {
  Json out = Json::object();
  out["id"] = id ? Json(*id) : Json(nullptr);
  out["ok"] = answer.ok;
  // The payload goes under "value" on success and under "error" on failure, after id and ok, as in
  // {"id":3,"ok":false,"error":"..."}.
  out[answer.ok ? "value" : "error"] = answer.value;
  return dump_json(out);
}

std::string format_event(std::string_view event, const Json& payload) {
  Json out = Json::object();
  out["event"] = std::string(event);
  out["payload"] = payload;
  return dump_json(out);
}

std::uint64_t Listeners::listen(const std::string& event) {
  // Ids come from one counter for all events, start at 1 and are never reused, so an unlisten with
  // a stale id erases nothing.
  const std::uint64_t id = next_++;
  by_event_[event].insert(id);
  return id;
}

void Listeners::unlisten(std::string_view event, std::uint64_t id) {
  if (auto it = by_event_.find(event); it != by_event_.end()) {
    it->second.erase(id);
    // An event whose last listener goes is dropped from the map.
    if (it->second.empty()) by_event_.erase(it);
  }
}

bool Listeners::has(std::string_view event) const {
  auto it = by_event_.find(event);
  return it != by_event_.end() && !it->second.empty();
}

}  // namespace kestrune
