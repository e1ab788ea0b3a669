#pragma once
// Runs the page's calls for both hosts: the protocol's pieces on the UI thread, the slow
// commands on a worker thread, and the road back for their events and their answers.
//
// Page messages are handled on the UI thread one at a time, in arrival order, outside the
// transport's own callbacks (so a folder dialog or a window drag never runs inside one). A
// command that the table marks `runs_on_worker` runs on a worker thread in a single-threaded
// COM apartment, one at a time; its events and then its answer are posted back to the UI
// thread through one FIFO, so the page always hears the events of a run before its answer.
// Every other command runs on the UI thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/bridge.hpp"
#include "shell/dispatcher.hpp"

namespace kestrune {

// Carries native-to-page messages, in order. Called on the UI thread only.
class Outbox {
 public:
  virtual void post(std::string message) noexcept = 0;

 protected:
  ~Outbox() = default;
};

// Starts the worker thread running `body`, or throws (std::system_error when the system has
// no thread to give).
using WorkerStarter = std::function<std::thread(std::function<void()> body)>;
std::thread start_worker_thread(std::function<void()> body);

class CallRunner final {
 public:
  // Call on the UI thread, which `dispatcher` serves.
  CallRunner(CommandBodies& bodies, ShellOps& shell, Outbox& outbox, UiDispatcher& dispatcher,
             WorkerStarter start_worker = start_worker_thread);
  // Waits for a running command to end: the window may be gone, but a half-written launcher
  // must not be. Events and answers that arrive after the dispatcher shut down are dropped.
  ~CallRunner();
  CallRunner(const CallRunner&) = delete;
  CallRunner& operator=(const CallRunner&) = delete;

  // One page-to-native message, from any thread.
  void receive(std::string message);

  // Lets the running command finish, drops queued ones and stops the worker. The destructor
  // does this too; a host calls it before it shuts the dispatcher down.
  void stop_worker() noexcept;

 private:
  // Brings the worker's events to the UI thread, behind everything posted before them.
  class EventRelay final : public EventSink {
   public:
    explicit EventRelay(CallRunner& runner) : runner_(runner) {}
    void emit(std::string_view event, const Json& payload) noexcept override;

   private:
    CallRunner& runner_;
  };

  void handle_inbox();
  void run(std::string_view message) noexcept;
  void run_on_worker(const Call& call);
  void worker_loop();
  // UI thread: the reply, then what the command does once the page has heard it.
  void finish(const Call& call, const Answer& answer) noexcept;
  void reply(const std::optional<std::uint64_t>& id, const Answer& answer) noexcept;
  void refuse(const std::optional<std::uint64_t>& id, std::string error) noexcept;
  void send_event(std::string_view event, const Json& payload) noexcept;

  ShellOps& shell_;
  Outbox& outbox_;
  UiDispatcher& dispatcher_;
  WorkerStarter start_worker_;
  EventRelay relay_{*this};
  Listeners listeners_;  // UI thread only
  CommandContext ui_context_;
  CommandContext worker_context_;

  // UI thread only.
  std::deque<std::string> inbox_;
  bool handling_ = false;

  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Call> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kestrune
