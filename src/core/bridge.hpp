#pragma once
// The page <-> native protocol (docs/bridge.md), shared by the WebView2 host and the browser
// host. The bridge lives on the UI thread; the host supplies the transport (Outbox), the
// window operations (ShellOps) and where commands run (CommandExecutor).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "json.hpp"
#include "result.hpp"

namespace kestrune {

// Carries native-to-page messages, in order. Called on the UI thread only.
class Outbox {
 public:
  virtual void post(std::string message) noexcept = 0;

 protected:
  ~Outbox() = default;
};

// What the page may ask of the window and the dialogs.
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

// Decides where a command body runs. `done` must be called exactly once, on the UI thread,
// after every event that the work emitted has been handed to Bridge::emit.
class CommandExecutor {
 public:
  virtual void execute(std::string_view command, std::function<Answer()> work,
                       std::function<void(Answer)> done) = 0;

 protected:
  ~CommandExecutor() = default;
};

// Runs commands inline; right for every command whose body is quick.
class InlineExecutor final : public CommandExecutor {
 public:
  void execute(std::string_view, std::function<Answer()> work, std::function<void(Answer)> done) override {
    done(work());
  }
};

enum class Access { Command, Granted, Refused, Unknown };

// How a page call name is treated: the four commands always run; module operations
// ("window.minimize") run only when granted; other names are unknown.
Access classify(std::string_view name) noexcept;

std::string format_reply(const std::optional<std::uint64_t>& id, const Answer& answer);
std::string format_event(std::string_view event, const Json& payload);

class Bridge {
 public:
  // `events` receives the install pipeline's progress from whatever thread runs it; the host
  // brings each event back to the UI thread and calls emit().
  Bridge(CommandBodies& bodies, ShellOps& shell, Outbox& outbox, CommandExecutor& executor, EventSink& events)
      : bodies_(bodies), shell_(shell), outbox_(outbox), executor_(executor), events_(events) {}

  // One page-to-native message. Every message with a usable id gets exactly one reply; one
  // without gets an error reply with a null id. Never throws.
  void receive(std::string_view message) noexcept;

  // Sends an event to the page while it has a listener for that name. Never throws.
  void emit(std::string_view event, const Json& payload) noexcept;

  bool has_listener(std::string_view event) const;

 private:
  void dispatch(std::uint64_t id, const std::string& name, const Json& args);
  Answer run_shell_op(const std::string& name, const Json& args, bool& close_after);
  void reply(const std::optional<std::uint64_t>& id, const Answer& answer) noexcept;

  CommandBodies& bodies_;
  ShellOps& shell_;
  Outbox& outbox_;
  CommandExecutor& executor_;
  EventSink& events_;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
  std::uint64_t next_listener_ = 1;
};

}  // namespace kestrune
