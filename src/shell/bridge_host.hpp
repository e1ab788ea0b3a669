#pragma once
// What the WebView2 host and the browser host share: the bridge on the UI thread, the
// installation on a worker thread, and the road back for its events and its answer.
//
// Page messages are handled on the UI thread one at a time, in arrival order, outside the
// transport's own callbacks (so a folder dialog or a window drag never runs inside one).
// install_launcher runs on a worker thread in a single-threaded COM apartment; its events
// and then its answer are posted back to the UI thread through one FIFO, so the page always
// hears the events of a run before its answer. Every other command runs on the UI thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/bridge.hpp"
#include "shell/dispatcher.hpp"

namespace kestrune {

class BridgeHost final : CommandExecutor, EventSink {
 public:
  // Call on the UI thread, which `dispatcher` serves.
  BridgeHost(CommandBodies& bodies, ShellOps& shell, Outbox& outbox, UiDispatcher& dispatcher);
  // Waits for a running installation to end: the window may be gone, but a half-written
  // launcher must not be. Events and answers that arrive after the dispatcher shut down are
  // dropped.
  ~BridgeHost();
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  // One page-to-native message, from any thread.
  void receive(std::string message);

  // Lets the running installation finish, drops queued ones and stops the worker. The
  // destructor does this too; a host calls it before it shuts the dispatcher down.
  void stop_worker() noexcept;

 private:
  struct Job {
    std::function<Answer()> work;
    std::function<void(Answer)> done;
  };

  void execute(std::string_view command, std::function<Answer()> work, std::function<void(Answer)> done) override;
  void emit(std::string_view event, const Json& payload) noexcept override;
  void handle_inbox();
  void worker_loop();

  UiDispatcher& dispatcher_;
  Bridge bridge_;

  // UI thread only.
  std::deque<std::string> inbox_;
  bool handling_ = false;

  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kestrune
