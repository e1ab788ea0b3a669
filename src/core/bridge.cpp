#include "bridge.hpp"

#include <array>

namespace kestrune {
namespace {

constexpr std::array<std::string_view, 7> kGranted{
    "event.listen",  "event.unlisten",        "window.minimize",   "window.close",
    "window.set_focus", "window.start_dragging", "dialog.open"};

Answer ok(Json value = nullptr) { return Answer{true, std::move(value)}; }
Answer error(std::string text) { return Answer{false, Json(std::move(text))}; }
Answer from(Status status) { return status ? ok() : error(std::move(status).error()); }

// Optional boolean argument of a shell operation.
Result<bool> flag(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) return fail(std::string("invalid args `") + key + "`: expected a boolean");
  return it->get<bool>();
}

Result<std::string> text(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return fail(std::string("invalid args `") + key + "`: expected a string");
  return it->get<std::string>();
}

}  // namespace

Access classify(std::string_view name) noexcept {
  if (is_command(name)) return Access::Command;
  for (auto granted : kGranted) {
    if (granted == name) return Access::Granted;
  }
  return name.find('.') != std::string_view::npos ? Access::Refused : Access::Unknown;
}

std::string format_reply(const std::optional<std::uint64_t>& id, const Answer& answer) {
  Json out = Json::object();
  out["id"] = id ? Json(*id) : Json(nullptr);
  out["ok"] = answer.ok;
  out[answer.ok ? "value" : "error"] = answer.value;
  return dump_json(out);
}

std::string format_event(std::string_view event, const Json& payload) {
  Json out = Json::object();
  out["event"] = std::string(event);
  out["payload"] = payload;
  return dump_json(out);
}

void Bridge::reply(const std::optional<std::uint64_t>& id, const Answer& answer) noexcept {
  try {
    outbox_.post(format_reply(id, answer));
  } catch (...) {
    // Out of memory while formatting: nothing sensible is left to tell the page.
  }
}

void Bridge::receive(std::string_view message) noexcept {
  try {
    auto parsed = parse_json(message);
    if (!parsed) return reply(std::nullopt, error("invalid message: " + parsed.error()));
    const Json& call = *parsed;
    if (!call.is_object()) return reply(std::nullopt, error("invalid message: not a JSON object"));

    auto id_it = call.find("id");
    if (id_it == call.end() || !id_it->is_number_unsigned()) {
      return reply(std::nullopt, error("invalid message: no id"));
    }
    const auto id = id_it->get<std::uint64_t>();

    auto cmd_it = call.find("cmd");
    if (cmd_it == call.end() || !cmd_it->is_string()) return reply(id, error("invalid message: cmd must be a text"));
    static const Json kNoArgs = Json::object();
    auto args_it = call.find("args");
    const Json& args = (args_it == call.end() || args_it->is_null()) ? kNoArgs : *args_it;
    if (!args.is_object()) return reply(id, error("invalid message: args must be an object"));

    dispatch(id, cmd_it->get<std::string>(), args);
  } catch (...) {
    reply(std::nullopt, error("invalid message"));
  }
}

void Bridge::dispatch(std::uint64_t id, const std::string& name, const Json& args) {
  switch (classify(name)) {
    case Access::Command: {
      // The work owns copies: it may run on another thread after this call returns.
      auto work = [this, name, args]() -> Answer {
        auto answer = handle_command(name, args, bodies_, events_);
        return answer ? std::move(*answer) : error(command_not_found_text(name));
      };
      executor_.execute(name, std::move(work), [this, id](Answer answer) { reply(id, answer); });
      return;
    }
    case Access::Granted: {
      bool close_after = false;
      Answer answer;
      try {
        answer = run_shell_op(name, args, close_after);
      } catch (const std::exception& e) {
        answer = error(name + " failed: " + e.what());
      }
      reply(id, answer);
      if (close_after) (void)shell_.close();
      return;
    }
    case Access::Refused:
      return reply(id, error("operation " + name + " is not allowed"));
    case Access::Unknown:
      return reply(id, error(command_not_found_text(name)));
  }
}

Answer Bridge::run_shell_op(const std::string& name, const Json& args, bool& close_after) {
  if (name == "event.listen") {
    auto event = text(args, "event");
    if (!event) return error(std::move(event).error());
    const std::uint64_t listener = next_listener_++;
    listeners_[*event].insert(listener);
    return ok(listener);
  }
  if (name == "event.unlisten") {
    auto event = text(args, "event");
    if (!event) return error(std::move(event).error());
    auto listener = args.find("id");
    if (listener == args.end() || !listener->is_number_unsigned()) return error("invalid args `id`: expected a listener id");
    if (auto it = listeners_.find(*event); it != listeners_.end()) {
      it->second.erase(listener->get<std::uint64_t>());
      if (it->second.empty()) listeners_.erase(it);
    }
    return ok();
  }
  if (name == "window.minimize") return from(shell_.minimize());
  if (name == "window.close") {
    close_after = true;  // after the reply, so the page hears it while it still exists
    return ok();
  }
  if (name == "window.start_dragging") return from(shell_.start_dragging());
  if (name == "window.set_focus") return from(shell_.set_focus());
  if (name == "dialog.open") {
    auto directory = flag(args, "directory");
    if (!directory) return error(std::move(directory).error());
    auto multiple = flag(args, "multiple");
    if (!multiple) return error(std::move(multiple).error());
    if (*multiple) return error("dialog.open: multiple selection is not supported");
    auto chosen = shell_.open_dialog(*directory);
    if (!chosen) return error(std::move(chosen).error());
    return ok(*chosen ? Json(**chosen) : Json(nullptr));
  }
  // Granted but not provided by this program.
  return error(command_not_found_text(name));
}

void Bridge::emit(std::string_view event, const Json& payload) noexcept {
  try {
    if (has_listener(event)) outbox_.post(format_event(event, payload));
  } catch (...) {
    // Events are best effort by contract.
  }
}

bool Bridge::has_listener(std::string_view event) const {
  auto it = listeners_.find(event);
  return it != listeners_.end() && !it->second.empty();
}

}  // namespace kestrune
