#include "shell/bridge_host.hpp"

#include "win/raii.hpp"

namespace kestrune {

BridgeHost::BridgeHost(CommandBodies& bodies, ShellOps& shell, Outbox& outbox, UiDispatcher& dispatcher)
    : shell_(shell),
      outbox_(outbox),
      dispatcher_(dispatcher),
      ui_context_{bodies, relay_, &shell, &listeners_},
      worker_context_{bodies, relay_} {}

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
    dispatch(message);
  }
  handling_ = false;
}

void BridgeHost::dispatch(std::string_view message) noexcept {
  auto parsed = parse_call(message);
  if (auto* refusal = std::get_if<Refusal>(&parsed)) return refuse(refusal->id, std::move(refusal->error));
  Call& call = std::get<Call>(parsed);
  if (!call.command->runs_on_worker) return finish(call, run_command(*call.command, call.args, ui_context_));
  try {
    run_on_worker(call);
  } catch (...) {
    // No worker could be had (out of memory or threads): answered as a message the native
    // side could not handle.
    refuse(std::nullopt, "invalid message");
  }
}

void BridgeHost::run_on_worker(const Call& call) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;  // shutting down: the page that asked is gone
  jobs_.push_back(call);
  if (!worker_.joinable()) worker_ = std::thread([this] { worker_loop(); });
  wake_.notify_one();
}

void BridgeHost::worker_loop() {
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

void BridgeHost::finish(const Call& call, const Answer& answer) noexcept {
  reply(call.id, answer);
  if (call.command->closes_window) (void)shell_.close();
}

void BridgeHost::reply(const std::optional<std::uint64_t>& id, const Answer& answer) noexcept {
  try {
    outbox_.post(format_reply(id, answer));
  } catch (...) {
    // Out of memory while formatting: nothing sensible is left to tell the page.
  }
}

void BridgeHost::refuse(const std::optional<std::uint64_t>& id, std::string error) noexcept {
  try {
    reply(id, Answer{false, Json(std::move(error))});
  } catch (...) {
  }
}

void BridgeHost::send_event(std::string_view event, const Json& payload) noexcept {
  try {
    if (listeners_.has(event)) outbox_.post(format_event(event, payload));
  } catch (...) {
    // Events are best effort by contract.
  }
}

void BridgeHost::EventRelay::emit(std::string_view event, const Json& payload) noexcept {
  try {
    host_.dispatcher_.post([&host = host_, event = std::string(event), payload] { host.send_event(event, payload); });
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
