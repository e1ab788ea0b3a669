// The call runner that both hosts share, with its real threads: the UI thread's message queue,
// the installation's worker thread, and the order in which the page hears the results.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "shell/call_runner.hpp"
#include "support/test_support.hpp"
#include "win/raii.hpp"

namespace kestrune {
namespace {

// Runs the calling thread's message loop until `done` holds or the time is up.
template <class Done>
bool pump_until(Done done, DWORD timeout_ms = 20000) {
  // The deadline is fixed once, from GetTickCount64, before the loop. `done` is checked before any
  // waiting, so a condition that already holds returns true without pumping. Once the deadline has
  // passed, the function returns false.
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (!done()) {
    if (::GetTickCount64() > deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    // Each pass waits up to 20 ms for any input, then drains and dispatches every message queued
    // for this thread. Work that the dispatcher posts to the UI thread runs here.
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
  return true;
}

// Page is the test's page: it keeps every posted message as parsed JSON. `ui_thread` is captured
// when Page is constructed, on the test thread, which is the UI thread here.
struct Page final : Outbox {
  DWORD ui_thread = ::GetCurrentThreadId();
  std::vector<Json> received;
  bool off_thread = false;
  void post(std::string message) noexcept override {
    // The flag is or-ed in, so a single post from another thread keeps it true for the rest of the
    // test.
    off_thread |= ::GetCurrentThreadId() != ui_thread;
    received.push_back(*parse_json(message));
  }
  // Returns the first received message whose "id" equals `id`, or null if there is none. Events
  // carry no "id", and a null id never equals a number, so neither is matched.
  const Json* reply(std::uint64_t id) const {
    for (const Json& m : received) {
      if (m.contains("id") && m["id"] == id) return &m;
    }
    return nullptr;
  }
  // Gives the reply's position in arrival order, or -1 if it has none. The tests compare these
  // positions to check ordering.
  std::ptrdiff_t index_of_reply(std::uint64_t id) const {
    for (std::size_t i = 0; i < received.size(); ++i) {
      if (received[i].contains("id") && received[i]["id"] == id) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
};

// Window records each operation together with the thread it ran on. `during_dialog` runs inside
// open_dialog. `on_close` runs before "close" is recorded, so `calls` is still empty while it
// runs.
struct Window final : ShellOps {
  std::vector<std::pair<std::string, DWORD>> calls;  // operation and thread
  std::function<void()> during_dialog;
  std::function<void()> on_close;
  Status minimize() override { return note("minimize"); }
  Status close() override {
    if (on_close) on_close();
    return note("close");
  }
  Status start_dragging() override { return note("start_dragging"); }
  Status set_focus() override { return note("set_focus"); }
  // The boolean argument is ignored, and the chosen path is always "C:\\Chosen".
  Result<std::optional<std::string>> open_dialog(bool) override {
    (void)note("open_dialog");
    if (during_dialog) during_dialog();  // a modal loop of its own, as the real dialog runs
    return std::optional<std::string>("C:\\Chosen");
  }
  // Returns a default-constructed Status, which the tests expect to be answered as `ok:true`.
  Status note(const char* name) {
    calls.emplace_back(name, ::GetCurrentThreadId());
    return {};
  }
};

// Command bodies that record where they ran; an installation can be held at its first phase.
struct Bodies final : CommandBodies {
  // A zero thread id means no installation body ever ran. The bad-messages test relies on this.
  std::atomic<DWORD> install_thread{0};
  // -1 stays if the body never ran or CoGetApartmentType failed.
  std::atomic<int> install_apartment{-1};
  std::atomic<DWORD> query_thread{0};
  std::atomic<int> running{0}, most_running{0}, installs{0};
  // This is a manual-reset event that starts signalled. ResetEvent makes the next installation
  // block after its first phase, and after SetEvent it stays open for every later run.
  win::UniqueHandle hold{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};  // set: nothing held

  std::string default_install_dir() override {
    query_thread = ::GetCurrentThreadId();
    return "C:\\Default";
  }
  std::optional<std::string> detect_existing_install() override { return std::nullopt; }
  Result<InstallResult> install_launcher(const InstallOptions& options, EventSink& events) override {
    // `running` counts bodies in progress, and `most_running` keeps the peak. The serial test
    // expects that peak to stay at 1.
    const int now = ++running;
    most_running = std::max(most_running.load(), now);
    install_thread = ::GetCurrentThreadId();
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (SUCCEEDED(::CoGetApartmentType(&type, &qualifier))) install_apartment = type;
    bool first = true;
    // Every phase in kPhases is emitted (six in the expected lists). std::exchange returns true
    // only on the first pass, so the hold is waited on just once, right after the first event.
    for (const auto& phase : kPhases) {
      emit_progress(events, phase.text, phase.pct);
      if (std::exchange(first, false)) ::WaitForSingleObject(hold.get(), 20000);
    }
    ++installs;
    --running;
    // The executable path is targetDir plus "\\kestrune.exe", so "C:\\K" gives
    // "C:\\K\\kestrune.exe".
    return InstallResult{options.targetDir, options.targetDir + "\\kestrune.exe", options.launchAfter};
  }
  Status launch_installed_launcher(const std::string&) override { return {}; }
};

// In kInstall the character at index 6 is the id digit 2. That is why `replace(6, 1, "5")` yields
// the same call with id 5.
constexpr char kInstall[] =
    R"({"id":2,"cmd":"install_launcher","args":{"opts":{"targetDir":"C:\\K","desktopShortcut":true,)"
    R"("startMenuShortcut":false,"launchAfter":true}}})";
// Subscribes to install_progress with id 1. Its reply value, 1, is the listener id that
// event.unlisten later passes.
constexpr char kListen[] = R"({"id":1,"cmd":"event.listen","args":{"event":"install_progress"}})";

// Members are destroyed in reverse order, so `runner` goes first, before the bodies, window, page
// and dispatcher it refers to.
class Calls : public ::testing::Test {
 protected:
  std::unique_ptr<UiDispatcher> dispatcher = UiDispatcher::create().value();
  Page page;
  Window window;
  Bodies bodies;
  std::unique_ptr<CallRunner> runner = std::make_unique<CallRunner>(bodies, window, page, *dispatcher);

  bool wait_for_reply(std::uint64_t id) {
    return pump_until([&] { return page.reply(id) != nullptr; });
  }
  // The progress events received so far, as (phase, pct).
  std::vector<std::pair<std::string, int>> events() const {
    std::vector<std::pair<std::string, int>> out;
    for (const Json& m : page.received) {
      if (m.contains("event"))
        out.emplace_back(m["payload"]["phase"].get<std::string>(), m["payload"]["pct"].get<int>());
    }
    return out;
  }
};

TEST_F(Calls, TheInstallationRunsOnAWorkerAndItsEventsComeBeforeItsAnswer) {
  runner->receive(kListen);
  runner->receive(kInstall);
  ASSERT_TRUE(wait_for_reply(2));

  EXPECT_NE(bodies.install_thread.load(), ::GetCurrentThreadId());
  // The worker may be the process's first single-threaded apartment (the main STA).
  EXPECT_TRUE(bodies.install_apartment == APTTYPE_STA || bodies.install_apartment == APTTYPE_MAINSTA)
      << "COM in a single-threaded apartment, not " << bodies.install_apartment;
  // The body posts its events from the worker, yet every post reaches the page on the UI thread.
  EXPECT_FALSE(page.off_thread) << "the page hears everything from the UI thread";

  // 8 = the listen reply, six progress events and the installation's answer, which must come last.
  ASSERT_EQ(page.received.size(), 8u);
  EXPECT_EQ(page.received[0]["id"], 1);
  const std::vector<std::pair<std::string, int>> expected{
      {"Подготовка", 5},        {"Копирование Kestrune", 25},  {"Установка деинсталлера", 40},
      {"Создание ярлыков", 55}, {"Регистрация в системе", 80}, {"Завершение", 100}};
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(
      dump_json(page.received[7]),
      R"({"id":2,"ok":true,"value":{"installDir":"C:\\K","launcherExe":"C:\\K\\kestrune.exe","launchAfter":true}})");
}

// The installation is held after its first phase. Seeing one event proves the worker is blocked
// while ids 3 and 4 are sent.
TEST_F(Calls, ThePageIsAnsweredWhileAnInstallationRuns) {
  ::ResetEvent(bodies.hold.get());
  runner->receive(kListen);
  runner->receive(kInstall);
  ASSERT_TRUE(pump_until([&] { return !events().empty(); }));
  runner->receive(R"({"id":3,"cmd":"default_install_dir"})");
  runner->receive(R"({"id":4,"cmd":"window.minimize"})");
  ASSERT_TRUE(wait_for_reply(4));
  EXPECT_EQ(page.reply(3)->at("value"), "C:\\Default");
  EXPECT_EQ(page.reply(2), nullptr) << "the installation is still held";
  EXPECT_EQ(bodies.query_thread.load(), ::GetCurrentThreadId()) << "the other commands run on the UI thread";
  ASSERT_EQ(window.calls.size(), 1u);
  EXPECT_EQ(window.calls[0].second, ::GetCurrentThreadId());

  ::SetEvent(bodies.hold.get());
  ASSERT_TRUE(wait_for_reply(2));
  EXPECT_EQ(events().size(), 6u);
  // The held installation answers after the minimize that was sent later.
  EXPECT_GT(page.index_of_reply(2), page.index_of_reply(4));
}

// Two installations are queued at once. A peak of 1 running body shows they never overlap, and 12
// events = 2 × 6.
TEST_F(Calls, InstallationsRunOneAfterTheOther) {
  runner->receive(kListen);
  runner->receive(kInstall);
  runner->receive(std::string(kInstall).replace(6, 1, "5"));  // the same call with id 5
  ASSERT_TRUE(wait_for_reply(2));
  ASSERT_TRUE(wait_for_reply(5));
  EXPECT_EQ(bodies.installs.load(), 2);
  EXPECT_EQ(bodies.most_running.load(), 1);
  EXPECT_EQ(events().size(), 12u);
  EXPECT_LT(page.index_of_reply(2), page.index_of_reply(5));
  // Each answer comes after the six events of its own run.
  const auto answer_2 = static_cast<std::size_t>(page.index_of_reply(2));
  std::size_t events_before = 0;
  // Exactly six events before answer 2 means none of the second run's events came ahead of the
  // first run's answer.
  for (std::size_t i = 0; i < answer_2; ++i) events_before += page.received[i].contains("event");
  EXPECT_EQ(events_before, 6u);
}

// While the dialog is open, another thread submits a minimize, then a nested loop pumps for 300
// ms. The minimize must not run inside that nested loop.
TEST_F(Calls, MessagesArrivingDuringADialogWaitUntilItCloses) {
  bool minimised_during_dialog = false;
  window.during_dialog = [&] {
    // receive is called here from a thread other than the UI thread.
    std::thread other([&] { runner->receive(R"({"id":2,"cmd":"window.minimize"})"); });
    other.join();
    // The dialog's own loop: messages are dispatched, the queued call must not run here.
    pump_until([] { return false; }, 300);
    // This reads the calls made so far, before open_dialog returns.
    for (const auto& call : window.calls) minimised_during_dialog |= call.first == "minimize";
  };
  runner->receive(R"({"id":1,"cmd":"dialog.open","args":{"directory":true,"multiple":false}})");
  ASSERT_TRUE(wait_for_reply(2));
  EXPECT_FALSE(minimised_during_dialog);
  EXPECT_EQ(page.reply(1)->at("value"), "C:\\Chosen");
  EXPECT_LT(page.index_of_reply(1), page.index_of_reply(2));
}

TEST_F(Calls, BadMessagesAreAnsweredAndRunNothing) {
  // Each row pairs a message with its expected answer. The first answer is only a prefix, since
  // the parser's own text follows it.
  const std::pair<const char*, const char*> rows[] = {
      {"not json", R"({"id":null,"ok":false,"error":"invalid message: )"},
      {R"({"cmd":"install_launcher","args":{}})", R"({"id":null,"ok":false,"error":"invalid message: no id"})"},
      {R"({"id":7,"cmd":"install_launcher","args":[1]})",
       R"({"id":7,"ok":false,"error":"invalid message: args must be an object"})"},
      {R"({"id":8,"cmd":"install_launcher","args":{}})",
       R"({"id":8,"ok":false,"error":"invalid args `opts` for command `install_launcher`: command install_launcher missing required key opts"})"},
      {R"({"id":9,"cmd":"window.toggle_maximize"})",
       R"({"id":9,"ok":false,"error":"operation window.toggle_maximize is not allowed"})"},
      {R"({"id":10,"cmd":"Install_Launcher","args":{}})",
       R"({"id":10,"ok":false,"error":"Command Install_Launcher not found"})"},
  };
  for (const auto& [message, answer] : rows) runner->receive(message);
  // Wait until all six answers have arrived, whatever their order.
  ASSERT_TRUE(pump_until([&] { return page.received.size() == std::size(rows); }));
  // Answers are matched by id: install_launcher's (even a refused one) comes from the worker.
  std::vector<std::string> unanswerable;
  for (const Json& reply : page.received) {
    if (reply["id"].is_null()) unanswerable.push_back(dump_json(reply));
  }
  // Two answers have null ids. They are taken in arrival order: the non-JSON message, then the one
  // without an id.
  ASSERT_EQ(unanswerable.size(), 2u);
  // rfind with position 0 equal to 0 is a starts-with test.
  EXPECT_EQ(unanswerable[0].rfind(rows[0].second, 0), 0u) << unanswerable[0];
  EXPECT_EQ(unanswerable[1], rows[1].second);
  for (std::uint64_t id = 7; id <= 10; ++id) {
    ASSERT_NE(page.reply(id), nullptr) << id;
    // Ids 7 to 10 map to rows 2 to 5, for example 7 - 5 = 2.
    EXPECT_EQ(dump_json(*page.reply(id)), rows[id - 5].second);
  }
  EXPECT_EQ(bodies.installs.load(), 0);
  EXPECT_EQ(bodies.install_thread.load(), 0u) << "no installation started";
  EXPECT_TRUE(window.calls.empty());
}

// The first installation runs with nobody listening. The second runs after a listen and its
// matching unlisten, so neither run produces an event.
TEST_F(Calls, EventsGoToThePageOnlyWhileItListens) {
  runner->receive(kInstall);  // nobody listens yet
  ASSERT_TRUE(wait_for_reply(2));
  runner->receive(kListen);
  runner->receive(R"({"id":3,"cmd":"event.unlisten","args":{"event":"install_progress","id":1}})");
  runner->receive(std::string(kInstall).replace(6, 1, "5"));  // the same call with id 5
  ASSERT_TRUE(wait_for_reply(5));
  EXPECT_EQ(bodies.installs.load(), 2);
  EXPECT_TRUE(events().empty());
  // The four messages are the replies to ids 2, 1, 3 and 5, with no events.
  ASSERT_EQ(page.received.size(), 4u);
  EXPECT_EQ(dump_json(*page.reply(1)), R"({"id":1,"ok":true,"value":1})");
  EXPECT_EQ(dump_json(*page.reply(3)), R"({"id":3,"ok":true,"value":null})");
}

TEST_F(Calls, TheWindowClosesOnceThePageHasItsReply) {
  std::size_t heard_before_close = 0;
  // Captures how many messages the page had when close began.
  window.on_close = [&] { heard_before_close = page.received.size(); };
  runner->receive(R"({"id":1,"cmd":"window.close"})");
  ASSERT_TRUE(pump_until([&] { return !window.calls.empty(); }));
  EXPECT_EQ(window.calls[0].first, "close");
  EXPECT_EQ(window.calls[0].second, ::GetCurrentThreadId());
  // A count of 1 shows the close reply was posted before ShellOps::close ran.
  EXPECT_EQ(heard_before_close, 1u);
  ASSERT_EQ(page.received.size(), 1u);
  EXPECT_EQ(dump_json(page.received[0]), R"({"id":1,"ok":true,"value":null})");
}

TEST_F(Calls, ClosingWaitsForARunningInstallationAndDropsItsAnswer) {
  ::ResetEvent(bodies.hold.get());
  runner->receive(kListen);
  runner->receive(kInstall);
  // Wait for the first event, so the installation is known to be blocked on the hold.
  ASSERT_TRUE(pump_until([&] { return !events().empty(); }));
  std::thread release([&] {
    // Not a wait for something to finish: the installation must still be running when
    // stop_worker begins, which is what the test checks.
    ::Sleep(200);
    ::SetEvent(bodies.hold.get());
  });
  // stop_worker is entered while the body is blocked. Once it returns, the body has finished, so
  // the count is already 1.
  runner->stop_worker();  // the window is gone: the installation still ends properly
  release.join();
  EXPECT_EQ(bodies.installs.load(), 1);
  // The dispatcher is shut down and the runner destroyed before pumping. The finished
  // installation's answer must then never reach the page.
  dispatcher->shut_down();
  runner.reset();
  pump_until([] { return false; }, 200);
  EXPECT_EQ(page.reply(2), nullptr) << "nobody is left to hear it";
}

// This runner gets its own thread starter: the first start throws, and later starts use
// start_worker_thread.
TEST(CallRunner, AnInstallationWithoutAWorkerFailsUnderItsOwnIdAndCanBeRetried) {
  auto dispatcher = UiDispatcher::create().value();
  Page page;
  Window window;
  Bodies bodies;
  int starts = 0;
  // The system has no thread to give the first time, as when it is out of them.
  CallRunner runner(bodies, window, page, *dispatcher, [&](std::function<void()> body) {
    if (++starts == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return start_worker_thread(std::move(body));
  });
  runner.receive(kListen);
  runner.receive(kInstall);
  ASSERT_TRUE(pump_until([&] { return page.reply(2) != nullptr; })) << "the page's promise must settle";
  Json failed = *page.reply(2);
  EXPECT_FALSE(failed["ok"].get<bool>());
  // The failure is reported under id 2, and the error text begins with the thread-creation prefix.
  EXPECT_EQ(failed["error"].get<std::string>().rfind("create the worker thread: ", 0), 0u) << dump_json(failed);

  // "Повторить": the same call again, now with a worker.
  runner.receive(std::string(kInstall).replace(6, 1, "5"));
  ASSERT_TRUE(pump_until([&] { return page.reply(5) != nullptr; }));
  EXPECT_TRUE(page.reply(5)->at("ok").get<bool>());
  // Stopping the worker before reading the counters ensures no queued body is still running. A
  // count of one proves call 2 never ran.
  runner.stop_worker();
  EXPECT_EQ(bodies.installs.load(), 1) << "the failed call was not left queued to run later";
  EXPECT_EQ(starts, 2);
  // Position 1 means only the listen reply at position 0 came before the failure answer.
  EXPECT_EQ(page.index_of_reply(2), 1) << "answered at once, before any event of the retry";
}

}  // namespace
}  // namespace kestrune
