#pragma once
// The table of what the page may call: the program's four commands and the granted shell
// operations. Each entry is written once, with its name, its argument decoding and body (the
// handler), and where it runs; the grant check and the hosts read nothing else.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/records.hpp"
#include "core/result.hpp"

namespace kestrune {

class Listeners;

// Receives the install pipeline's progress events. Implementations must not throw.
class EventSink {
 public:
  virtual void emit(std::string_view event, const Json& payload) noexcept = 0;

 protected:
  ~EventSink() = default;
};

// Broadcasts `install_progress`. Never fails the caller: a failure to build or deliver the
// event is dropped.
void emit_progress(EventSink& sink, std::string_view phase, std::uint8_t pct) noexcept;

// The command bodies. The real ones live in the native side; tests pass their own.
class CommandBodies {
 public:
  virtual std::string default_install_dir() = 0;
  virtual std::optional<std::string> detect_existing_install() = 0;
  virtual Result<InstallResult> install_launcher(const InstallOptions& options, EventSink& events) = 0;
  virtual Status launch_installed_launcher(const std::string& launcher_exe) = 0;

 protected:
  ~CommandBodies() = default;
};

// What the page may ask of the window and the dialogs. Each host has its own.
class ShellOps {
 public:
  virtual Status minimize() = 0;
  virtual Status close() = 0;  // asks the window to close; the reply has been posted already
  virtual Status start_dragging() = 0;
  virtual Status set_focus() = 0;
  // The chosen path, or nothing when the user cancelled.
  virtual Result<std::optional<std::string>> open_dialog(bool directory) = 0;

 protected:
  ~ShellOps() = default;
};

// The answer to one call: a JSON value on success, a JSON text on failure.
struct Answer {
  bool ok = false;
  Json value;
};

// What a handler acts on. The shell and the listener table belong to the UI thread: the
// host leaves them out of the context of a command that runs on the worker.
struct CommandContext {
  CommandBodies& bodies;
  EventSink& events;
  ShellOps* shell = nullptr;
  Listeners* listeners = nullptr;
};

struct Command {
  std::string_view name;
  // Decodes the arguments (always a JSON object) and runs the body. May throw: run_command
  // turns that into a failure.
  Answer (*handler)(const Json& args, const CommandContext& context);
  // Slow work that must not hold up the page; the host runs it on a worker thread, one at a
  // time, and answers on the UI thread after the events it emitted. Such a handler uses only
  // `bodies` and `events`.
  bool runs_on_worker = false;
  // The host closes the window after the reply, so that the page hears it while it exists.
  bool closes_window = false;
};

// Every name the page may call, each once.
std::span<const Command> command_table() noexcept;

// The grant check: the table's entry for a call name, matched exactly (letter case
// included), or the text that refuses the call. A module operation ("window.maximize") that
// the table does not hold is "not allowed"; any other name is "not found".
Result<const Command*> classify(std::string_view name);

// Runs one command on the calling thread. Never throws: a handler that throws is answered as
// a failure.
Answer run_command(const Command& command, const Json& args, const CommandContext& context) noexcept;

}  // namespace kestrune
