#include "shell/call_runner.hpp"

#include <exception>

#include "win/raii.hpp"

namespace kestrune {

std::thread start_worker_thread(std::function<void()> body) { return std::thread(std::move(body)); }

CallRunner::CallRunner(CommandBodies& bodies, ShellOps& shell, Outbox& outbox, UiDispatcher& dispatcher,
                       WorkerStarter start_worker)
    : shell_(shell),
      outbox_(outbox),
      dispatcher_(dispatcher),
      start_worker_(std::move(start_worker)),
      ui_context_{bodies, relay_, &shell, &listeners_},
      worker_context_{bodies, relay_} {}

CallRunner::~CallRunner() { stop_worker(); }

void CallRunner::receive(std::string message) {
  dispatcher_.post([this, message = std::move(message)]() mutable {
    inbox_.push_back(std::move(message));
    handle_inbox();
  });
}

void CallRunner::handle_inbox() {
  // A message whose handling enters a modal loop (the folder dialog) lets later messages
  // queue up here instead of overtaking it; they are handled when it returns.
  if (handling_) return;
  handling_ = true;
  while (!inbox_.empty()) {
    std::string message = std::move(inbox_.front());
    inbox_.pop_front();
    run(message);
  }
  handling_ = false;
}

void CallRunner::run(std::string_view message) noexcept {
  auto parsed = parse_call(message);
  if (auto* refusal = std::get_if<Refusal>(&parsed)) return refuse(refusal->id, std::move(refusal->error));
  Call& call = std::get<Call>(parsed);
  if (!call.command->runs_on_worker) return finish(call, run_command(*call.command, call.args, ui_context_));
  // No worker could be had (out of threads or memory): the call failed, and the page hears
  // so under its id, as of any failed command; a later call tries again.
  try {
    run_on_worker(call);
  } catch (const std::exception& e) {
    try {
      refuse(call.id, std::string("create the worker thread: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      refuse(call.id, "create the worker thread");
    } catch (...) {
    }
  }
}

void CallRunner::run_on_worker(const Call& call) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;  // shutting down: the page that asked is gone
  // The worker first: a call is queued only once something will run it.
  if (!worker_.joinable()) worker_ = start_worker_([this] { worker_loop(); });
  jobs_.push_back(call);
  wake_.notify_one();
}

void CallRunner::worker_loop() {
  // The shortcuts are made through COM, which the install engine expects in a
  // single-threaded apartment.
  win::ComApartment apartment;
  for (;;) {
    std::optional<Call> call;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      call = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Answer answer = run_command(*call->command, call->args, worker_context_);
    // Posted after every event of the run, through the same queue: it cannot overtake them.
    dispatcher_.post([this, call = std::move(*call), answer = std::move(answer)] { finish(call, answer); });
  }
}

void CallRunner::finish(const Call& call, const Answer& answer) noexcept {
  reply(call.id, answer);
  if (call.command->closes_window) (void)shell_.close();
}

void CallRunner::reply(const std::optional<std::uint64_t>& id, const Answer& answer) noexcept {
  try {
    outbox_.post(format_reply(id, answer));
  } catch (...) {
    // Out of memory while formatting: nothing sensible is left to tell the page.
  }
}

void CallRunner::refuse(const std::optional<std::uint64_t>& id, std::string error) noexcept {
  try {
    reply(id, Answer{false, Json(std::move(error))});
  } catch (...) {
  }
}

void CallRunner::send_event(std::string_view event, const Json& payload) noexcept {
  try {
    if (listeners_.has(event)) outbox_.post(format_event(event, payload));
  } catch (...) {
    // Events are best effort by contract.
  }
}

void CallRunner::EventRelay::emit(std::string_view event, const Json& payload) noexcept {
  try {
    runner_.dispatcher_.post(
        [&runner = runner_, event = std::string(event), payload] { runner.send_event(event, payload); });
  } catch (...) {
    // Progress events are best effort.
  }
}

void CallRunner::stop_worker() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

}  // namespace kestrune
