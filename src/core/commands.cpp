#include "commands.hpp"

#include <array>

namespace kestrune {
namespace {

constexpr std::array<std::string_view, 4> kCommands{
    "default_install_dir", "detect_existing_install", "install_launcher", "launch_installed_launcher"};

Answer success(Json value) { return Answer{true, std::move(value)}; }
Answer failure(std::string text) { return Answer{false, Json(std::move(text))}; }

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(message);
}

// Looks up a required member of the argument object. Anything but an object has no members.
Result<const Json*> required(const Json& args, std::string_view command, std::string_view key) {
  if (args.is_object()) {
    if (auto it = args.find(std::string(key)); it != args.end()) return &*it;
  }
  return fail(invalid_args(key, command,
                           "command " + std::string(command) + " missing required key " + std::string(key)));
}

Answer run(std::string_view name, const Json& args, CommandBodies& bodies, EventSink& events) {
  if (name == "default_install_dir") return success(bodies.default_install_dir());

  if (name == "detect_existing_install") {
    auto folder = bodies.detect_existing_install();
    return success(folder ? Json(*folder) : Json(nullptr));
  }

  if (name == "install_launcher") {
    auto opts = required(args, name, "opts");
    if (!opts) return failure(std::move(opts).error());
    auto options = decode_install_options(**opts);
    if (!options) return failure(invalid_args("opts", name, options.error()));
    auto result = bodies.install_launcher(*options, events);
    if (!result) return failure(std::move(result).error());
    return success(to_json(*result));
  }

  // launch_installed_launcher
  auto exe = required(args, name, "launcherExe");
  if (!exe) return failure(std::move(exe).error());
  if (!(*exe)->is_string()) {
    return failure(invalid_args("launcherExe", name, "invalid type: " + describe_json(**exe) + ", expected a string"));
  }
  auto launched = bodies.launch_installed_launcher((*exe)->get<std::string>());
  if (!launched) return failure(std::move(launched).error());
  return success(nullptr);
}

}  // namespace

void emit_progress(EventSink& sink, std::string_view phase, std::uint8_t pct) noexcept {
  try {
    sink.emit(kProgressEvent, to_json(InstallProgress{std::string(phase), pct}));
  } catch (...) {
    // A lost progress event must never fail the installation.
  }
}

bool is_command(std::string_view name) noexcept {
  for (auto command : kCommands) {
    if (command == name) return true;
  }
  return false;
}

std::optional<Answer> handle_command(std::string_view name, const Json& args, CommandBodies& bodies,
                                     EventSink& events) noexcept {
  if (!is_command(name)) return std::nullopt;
  try {
    return run(name, args, bodies, events);
  } catch (const std::exception& e) {
    return failure(std::string("command ") + std::string(name) + " failed: " + e.what());
  } catch (...) {
    return failure(std::string("command ") + std::string(name) + " failed");
  }
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace kestrune
