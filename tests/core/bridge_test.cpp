#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <vector>

#include "core/bridge.hpp"

namespace kestrune {
namespace {

struct Page final : Outbox {
  std::vector<std::string> received;
  void post(std::string message) noexcept override { received.push_back(std::move(message)); }
};

struct Window final : ShellOps {
  std::vector<std::string> calls;
  std::optional<std::string> chosen;
  Status minimize() override { return record("minimize"); }
  Status close() override { return record("close"); }
  Status start_dragging() override { return record("start_dragging"); }
  Status set_focus() override { return record("set_focus"); }
  Result<std::optional<std::string>> open_dialog(bool directory) override {
    calls.push_back(directory ? "open_dialog(directory)" : "open_dialog(file)");
    return chosen;
  }
  Status record(const char* name) {
    calls.push_back(name);
    return {};
  }
};

struct Bodies final : CommandBodies {
  int installs = 0;
  std::string default_install_dir() override { return "C:\\K"; }
  std::optional<std::string> detect_existing_install() override { return std::nullopt; }
  Result<InstallResult> install_launcher(const InstallOptions& o, EventSink& events) override {
    ++installs;
    for (const auto& p : kPhases) emit_progress(events, p.text, p.pct);
    return InstallResult{o.targetDir, o.targetDir + "\\kestrune.exe", o.launchAfter};
  }
  Status launch_installed_launcher(const std::string&) override { return {}; }
};

// Stands in for a host that runs commands elsewhere: work and events are queued and handed
// back later, in order, as a UI thread would see them.
struct DeferredHost final : CommandExecutor, EventSink {
  Bridge* bridge = nullptr;
  std::deque<std::function<void()>> queue;
  void execute(std::string_view, std::function<Answer()> work, std::function<void(Answer)> done) override {
    queue.push_back([this, work, done] {
      Answer answer = work();  // emits into `queue` first, then the answer follows
      queue.push_back([done, answer] { done(answer); });
    });
  }
  void emit(std::string_view event, const Json& payload) noexcept override {
    queue.push_back([this, e = std::string(event), payload] { bridge->emit(e, payload); });
  }
  void drain() {
    while (!queue.empty()) {
      auto next = std::move(queue.front());
      queue.pop_front();
      next();
    }
  }
};

struct Fixture : ::testing::Test {
  Page page;
  Window window;
  Bodies bodies;
  DeferredHost host;
  Bridge bridge{bodies, window, page, host, host};
  Fixture() { host.bridge = &bridge; }
  std::string last() { return page.received.empty() ? "" : page.received.back(); }
  std::string ask(std::string_view message) {
    bridge.receive(message);
    host.drain();
    return last();
  }
};

using BridgeTest = Fixture;

TEST_F(BridgeTest, MalformedMessagesAreAnsweredAndRunNothing) {
  struct Case {
    const char* message;
    const char* reply;
  };
  const Case cases[] = {
      {"not json", R"({"id":null,"ok":false,"error":"invalid message: not a valid JSON text"})"},
      {"[1,2]", R"({"id":null,"ok":false,"error":"invalid message: not a JSON object"})"},
      {R"({"cmd":"install_launcher","args":{}})", R"({"id":null,"ok":false,"error":"invalid message: no id"})"},
      {R"({"id":-1,"cmd":"default_install_dir"})", R"({"id":null,"ok":false,"error":"invalid message: no id"})"},
      {R"({"id":"1","cmd":"default_install_dir"})", R"({"id":null,"ok":false,"error":"invalid message: no id"})"},
      {R"({"id":3,"args":{}})", R"({"id":3,"ok":false,"error":"invalid message: cmd must be a text"})"},
      {R"({"id":4,"cmd":"install_launcher","args":[]})",
       R"({"id":4,"ok":false,"error":"invalid message: args must be an object"})"},
      {R"({"id":5,"cmd":"install_launcher","args":"x"})",
       R"({"id":5,"ok":false,"error":"invalid message: args must be an object"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.message), c.reply) << c.message;
  EXPECT_EQ(bodies.installs, 0);
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(BridgeTest, GrantsRefuseWhatTheWindowMayNotDo) {
  EXPECT_EQ(ask(R"({"id":1,"cmd":"window.toggle_maximize"})"),
            R"({"id":1,"ok":false,"error":"operation window.toggle_maximize is not allowed"})");
  EXPECT_EQ(ask(R"({"id":2,"cmd":"window.set_size","args":{"width":10}})"),
            R"({"id":2,"ok":false,"error":"operation window.set_size is not allowed"})");
  EXPECT_EQ(ask(R"({"id":3,"cmd":"Default_Install_Dir"})"),
            R"({"id":3,"ok":false,"error":"Command Default_Install_Dir not found"})");
  EXPECT_TRUE(window.calls.empty());

  EXPECT_EQ(ask(R"({"id":4,"cmd":"default_install_dir","args":{"extra":1}})"), R"({"id":4,"ok":true,"value":"C:\\K"})");
  EXPECT_EQ(ask(R"({"id":5,"cmd":"window.minimize"})"), R"({"id":5,"ok":true,"value":null})");
  EXPECT_EQ(ask(R"({"id":6,"cmd":"window.start_dragging"})"), R"({"id":6,"ok":true,"value":null})");
  window.chosen = "D:\\Игры";
  EXPECT_EQ(ask(R"({"id":7,"cmd":"dialog.open","args":{"directory":true,"multiple":false}})"),
            R"({"id":7,"ok":true,"value":"D:\\Игры"})");
  window.chosen.reset();
  EXPECT_EQ(ask(R"({"id":8,"cmd":"dialog.open","args":{"directory":true}})"), R"({"id":8,"ok":true,"value":null})");
  EXPECT_EQ(ask(R"({"id":9,"cmd":"window.close"})"), R"({"id":9,"ok":true,"value":null})");
  const std::vector<std::string> expected{"minimize", "start_dragging", "open_dialog(directory)",
                                          "open_dialog(directory)", "close"};
  EXPECT_EQ(window.calls, expected);
}

TEST_F(BridgeTest, EventsReachListenersInOrderAndNeverAfterTheirAnswer) {
  // Without a listener the events are not sent.
  ask(R"({"id":1,"cmd":"install_launcher","args":{"opts":{"targetDir":"C:\\K","desktopShortcut":true,"startMenuShortcut":true,"launchAfter":true}}})");
  ASSERT_EQ(page.received.size(), 1u);
  EXPECT_EQ(page.received[0].rfind(R"({"id":1,"ok":true,)", 0), 0u);

  page.received.clear();
  EXPECT_EQ(ask(R"({"id":2,"cmd":"event.listen","args":{"event":"install_progress"}})"), R"({"id":2,"ok":true,"value":1})");
  ask(R"({"id":3,"cmd":"install_launcher","args":{"opts":{"targetDir":"C:\\K","desktopShortcut":true,"startMenuShortcut":true,"launchAfter":false}}})");
  ASSERT_EQ(page.received.size(), 8u);
  EXPECT_EQ(page.received[1], R"({"event":"install_progress","payload":{"phase":"Подготовка","pct":5}})");
  EXPECT_EQ(page.received[6], R"({"event":"install_progress","payload":{"phase":"Завершение","pct":100}})");
  EXPECT_EQ(page.received[7],
            R"({"id":3,"ok":true,"value":{"installDir":"C:\\K","launcherExe":"C:\\K\\kestrune.exe","launchAfter":false}})");

  EXPECT_EQ(ask(R"({"id":4,"cmd":"event.unlisten","args":{"event":"install_progress","id":1}})"),
            R"({"id":4,"ok":true,"value":null})");
  EXPECT_FALSE(bridge.has_listener("install_progress"));
  page.received.clear();
  bridge.emit("install_progress", Json::object());
  EXPECT_TRUE(page.received.empty());
}

TEST_F(BridgeTest, EveryCallIsAnsweredOnce) {
  const char* messages[] = {
      R"({"id":1,"cmd":"default_install_dir"})",
      R"({"id":2,"cmd":"nope"})",
      R"({"id":3,"cmd":"window.maximize"})",
      R"({"id":4,"cmd":"event.listen","args":{}})",
      R"({"id":5,"cmd":"event.unlisten","args":{"event":"x"}})",
      R"({"id":6,"cmd":"dialog.open","args":{"multiple":true}})",
      R"({"id":7,"cmd":"launch_installed_launcher","args":{"launcherExe":1}})",
  };
  for (const char* m : messages) bridge.receive(m);
  host.drain();
  // Commands are answered when their work is done, shell operations at once: the order may
  // differ, but every id is answered exactly once.
  std::multiset<std::uint64_t> ids;
  for (const auto& m : page.received) {
    auto reply = parse_json(m);
    ASSERT_TRUE(reply.ok());
    ids.insert((*reply)["id"].get<std::uint64_t>());
  }
  EXPECT_EQ(ids, (std::multiset<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace kestrune
