/*
 * Holds the fixed command table and the handlers behind it. classify looks a page-supplied name up
 * in the table, and run_command invokes the entry's handler, turning anything it throws into a
 * failure Answer. Each handler decodes its arguments from the JSON object, calls the program's
 * CommandBodies or the host's ShellOps, and wraps the outcome with ok, failure or from. Program
 * commands and dotted shell operations word their argument errors and lookup failures differently.
 * The listener and shell handlers dereference the context's pointers, so they need a context in
 * which those are set.
 */
#include "core/commands.hpp"

#include <array>

#include "core/bridge.hpp"

namespace kestrune {
namespace {

Answer ok(Json value = nullptr) { return Answer{true, std::move(value)}; }
Answer failure(std::string text) { return Answer{false, Json(std::move(text))}; }
// A successful Status answers null; a failed one moves its text into the failure.
Answer from(Status status) { return status ? ok() : failure(std::move(status).error()); }

// Module operations ("window.minimize") are the shell's; names without a module are the
// program's own commands. The two speak differently about their arguments and failures.
bool is_shell_operation(std::string_view name) noexcept { return name.find('.') != std::string_view::npos; }

// ---- Argument decoding of the program's commands ----

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
  // For example ("opts", "install_launcher", "x") gives "invalid args `opts` for command
  // `install_launcher`: x".
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(message);
}

// A required member of the argument object.
Result<const Json*> required(const Json& args, std::string_view command, std::string_view key) {
  // Only presence is checked; the caller checks the type. The pointer points into args, and with a
  // repeated key it is the first member.
  if (auto it = args.find(std::string(key)); it != args.end()) return &*it;
  // The command and key are named twice: once by invalid_args and again in the inner text.
  return fail(
      invalid_args(key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
}

// ---- Argument decoding of the shell operations ----

// An optional boolean.
Result<bool> flag(const Json& args, const char* key) {
  auto it = args.find(key);
  // A missing or null member reads as false, so dialog.open with no arguments asks for one file,
  // not a folder.
  if (it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) return fail(std::string("invalid args `") + key + "`: expected a boolean");
  return it->get<bool>();
}

Result<std::string> text(const Json& args, const char* key) {
  auto it = args.find(key);
  // There is no default: a missing key and a non-text value fail with the same text.
  if (it == args.end() || !it->is_string()) return fail(std::string("invalid args `") + key + "`: expected a string");
  return it->get<std::string>();
}

// ---- The handlers: each decodes its arguments and calls the body that does the work ----

Answer call_default_install_dir(const Json&, const CommandContext& c) { return ok(c.bodies.default_install_dir()); }

Answer call_detect_existing_install(const Json&, const CommandContext& c) {
  auto folder = c.bodies.detect_existing_install();
  return ok(folder ? Json(*folder) : Json(nullptr));
}

Answer call_install_launcher(const Json& args, const CommandContext& c) {
  constexpr std::string_view name = "install_launcher";
  auto opts = required(args, name, "opts");
  if (!opts) return failure(std::move(opts).error());
  // The decoder's own text is wrapped under the key `opts`.
  auto options = decode_install_options(**opts);
  if (!options) return failure(invalid_args("opts", name, options.error()));
  // The body gets the context's event sink so that it can report progress while it runs.
  auto result = c.bodies.install_launcher(*options, c.events);
  if (!result) return failure(std::move(result).error());
  return ok(to_json(*result));
}

Answer call_launch_installed_launcher(const Json& args, const CommandContext& c) {
  constexpr std::string_view name = "launch_installed_launcher";
  auto exe = required(args, name, "launcherExe");
  if (!exe) return failure(std::move(exe).error());
  // For a launcherExe of 5 the text ends "invalid type: integer `5`, expected a string".
  if (!(*exe)->is_string()) {
    return failure(invalid_args("launcherExe", name, "invalid type: " + describe_json(**exe) + ", expected a string"));
  }
  return from(c.bodies.launch_installed_launcher((*exe)->get<std::string>()));
}

Answer call_listen(const Json& args, const CommandContext& c) {
  auto event = text(args, "event");
  if (!event) return failure(std::move(event).error());
  // The new listener id is the reply value, which the page later sends back to event.unlisten.
  return ok(c.listeners->listen(*event));
}

Answer call_unlisten(const Json& args, const CommandContext& c) {
  auto event = text(args, "event");
  if (!event) return failure(std::move(event).error());
  auto listener = args.find("id");
  // A negative, fractional or text id is refused. An unknown id is accepted and changes nothing.
  if (listener == args.end() || !listener->is_number_unsigned()) {
    return failure("invalid args `id`: expected a listener id");
  }
  c.listeners->unlisten(*event, listener->get<std::uint64_t>());
  return ok();
}

Answer call_minimize(const Json&, const CommandContext& c) { return from(c.shell->minimize()); }
Answer call_close_window(const Json&, const CommandContext&) { return ok(); }  // the host closes after the reply
Answer call_start_dragging(const Json&, const CommandContext& c) { return from(c.shell->start_dragging()); }
Answer call_set_focus(const Json&, const CommandContext& c) { return from(c.shell->set_focus()); }

Answer call_open_dialog(const Json& args, const CommandContext& c) {
  auto directory = flag(args, "directory");
  if (!directory) return failure(std::move(directory).error());
  auto multiple = flag(args, "multiple");
  if (!multiple) return failure(std::move(multiple).error());
  // multiple:true is refused before any dialog opens.
  if (*multiple) return failure("dialog.open: multiple selection is not supported");
  auto chosen = c.shell->open_dialog(*directory);
  if (!chosen) return failure(std::move(chosen).error());
  // The outer check is the Result and the inner one the optional: a cancelled dialog answers null.
  return ok(*chosen ? Json(**chosen) : Json(nullptr));
}

// classify matches names exactly, and each name appears once. Only install_launcher runs on the
// worker, and only window.close closes the window.
constexpr std::array<Command, 11> kCommands{{
    {.name = "default_install_dir", .handler = call_default_install_dir},
    {.name = "detect_existing_install", .handler = call_detect_existing_install},
    {.name = "install_launcher", .handler = call_install_launcher, .runs_on_worker = true},
    {.name = "launch_installed_launcher", .handler = call_launch_installed_launcher},
    {.name = "event.listen", .handler = call_listen},
    {.name = "event.unlisten", .handler = call_unlisten},
    {.name = "window.minimize", .handler = call_minimize},
    {.name = "window.close", .handler = call_close_window, .closes_window = true},
    {.name = "window.start_dragging", .handler = call_start_dragging},
    {.name = "window.set_focus", .handler = call_set_focus},
    {.name = "dialog.open", .handler = call_open_dialog},
}};

}  // namespace

void emit_progress(EventSink& sink, std::string_view phase, std::uint8_t pct) noexcept {
  try {
    // Copying the phase and building the payload can throw, for example on allocation, and the
    // catch drops that too.
    sink.emit(kProgressEvent, to_json(InstallProgress{std::string(phase), pct}));
  } catch (...) {
    // A lost progress event must never fail the installation.
  }
}

std::span<const Command> command_table() noexcept { return kCommands; }

Result<const Command*> classify(std::string_view name) {
  for (const Command& command : kCommands) {
    // The pointer is into the static table, so it stays valid for the whole run.
    if (command.name == name) return &command;
  }
  // "window.maximize" gives "operation window.maximize is not allowed"; "foo" gives "Command foo
  // not found".
  if (is_shell_operation(name)) return fail("operation " + std::string(name) + " is not allowed");
  return fail("Command " + std::string(name) + " not found");
}

Answer run_command(const Command& command, const Json& args, const CommandContext& context) noexcept {
  // The failure texts name the call as the page knows it: "command install_launcher failed",
  // "dialog.open failed".
  const auto failed = [&command] {
    // A program command gets the "command " prefix and a dotted operation does not.
    return (is_shell_operation(command.name) ? "" : "command ") + std::string(command.name) + " failed";
  };
  try {
    return command.handler(args, context);
  } catch (const std::exception& e) {
    // A std::exception adds its what() after a colon; any other throw gets the bare text.
    return failure(failed() + ": " + e.what());
  } catch (...) {
    return failure(failed());
  }
}

}  // namespace kestrune
