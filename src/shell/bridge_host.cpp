#include "shell/bridge_host.hpp"

#include "win/raii.hpp"

namespace kestrune {

BridgeHost::BridgeHost(CommandBodies& bodies, ShellOps& shell, Outbox& outbox, UiDispatcher& dispatcher)
    : dispatcher_(dispatcher), bridge_(bodies, shell, outbox, *this, *this) {}

BridgeHost::~BridgeHost() { stop_worker(); }

void BridgeHost::receive(std::string message) {
  dispatcher_.post([this, message = std::move(message)]() mutable {
    inbox_.push_back(std::move(message));
    handle_inbox();
  });
}

void BridgeHost::handle_inbox() {
  // A message whose handling enters a modal loop (the folder dialog) lets later messages
  // queue up here instead of overtaking it; they are handled when it returns.
  if (handling_) return;
  handling_ = true;
  while (!inbox_.empty()) {
    std::string message = std::move(inbox_.front());
    inbox_.pop_front();
    bridge_.receive(message);
  }
  handling_ = false;
}

void BridgeHost::execute(std::string_view command, std::function<Answer()> work, std::function<void(Answer)> done) {
  if (command != "install_launcher") {
    done(work());
    return;
  }
  std::lock_guard lock(mutex_);
  if (stopping_) return;  // shutting down: the page that asked is gone
  jobs_.push_back(Job{std::move(work), std::move(done)});
  if (!worker_.joinable()) worker_ = std::thread([this] { worker_loop(); });
  wake_.notify_one();
}

void BridgeHost::worker_loop() {
  // The shortcuts are made through COM, which the install engine expects in a
  // single-threaded apartment.
  win::ComApartment apartment;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Answer answer = job.work();
    // Posted after every event of the run, through the same queue: it cannot overtake them.
    dispatcher_.post([done = std::move(job.done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
  }
}

void BridgeHost::emit(std::string_view event, const Json& payload) noexcept {
  try {
    dispatcher_.post([this, event = std::string(event), payload]() { bridge_.emit(event, payload); });
  } catch (...) {
    // Progress events are best effort.
  }
}

void BridgeHost::stop_worker() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

}  // namespace kestrune
