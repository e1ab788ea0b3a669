#pragma once
// The program's four commands: names, argument decoding and answers. Transport-free: each
// host hands invocations here and carries the answers back.

#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"
#include "records.hpp"
#include "result.hpp"

namespace kestrune {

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

// The answer to one invocation: a JSON value on success, a JSON text on failure.
struct Answer {
  bool ok = false;
  Json value;
};

bool is_command(std::string_view name) noexcept;

// Runs one invocation. Returns nothing when `name` is not one of the four commands (matched
// exactly, letter case included). Never throws: a body that throws is answered as a failure.
std::optional<Answer> handle_command(std::string_view name, const Json& args, CommandBodies& bodies,
                                     EventSink& events) noexcept;

// The shell's answer for a name that no handler took.
std::string command_not_found_text(std::string_view name);

}  // namespace kestrune
