// Any text a page could post: the bridge must answer or drop it without crashing, throwing
// or hanging, and every message that carries an id must get exactly one reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/bridge.hpp"

namespace {

using namespace kestrune;

struct Page final : Outbox {
  std::size_t replies = 0;
  void post(std::string message) noexcept override {
    if (message.rfind("{\"id\":", 0) == 0) ++replies;
  }
};

struct Window final : ShellOps {
  Status minimize() override { return {}; }
  Status close() override { return {}; }
  Status start_dragging() override { return {}; }
  Status set_focus() override { return fail("no focus"); }
  Result<std::optional<std::string>> open_dialog(bool) override { return std::optional<std::string>("C:\\K"); }
};

struct Bodies final : CommandBodies {
  std::string default_install_dir() override { return "C:\\K"; }
  std::optional<std::string> detect_existing_install() override { return std::nullopt; }
  Result<InstallResult> install_launcher(const InstallOptions& o, EventSink& events) override {
    emit_progress(events, "Подготовка", 5);
    if (o.targetDir.empty()) return fail("empty");
    return InstallResult{o.targetDir, o.targetDir + "\\kestrune.exe", o.launchAfter};
  }
  Status launch_installed_launcher(const std::string& exe) override {
    return exe.empty() ? Status(fail("empty")) : Status();
  }
};

struct Sink final : EventSink {
  Bridge* bridge = nullptr;
  void emit(std::string_view event, const Json& payload) noexcept override { bridge->emit(event, payload); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Page page;
  Window window;
  Bodies bodies;
  InlineExecutor executor;
  Sink sink;
  Bridge bridge(bodies, window, page, executor, sink);
  sink.bridge = &bridge;
  bridge.receive(R"({"id":0,"cmd":"event.listen","args":{"event":"install_progress"}})");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bridge.receive(text);
  // The listen call and the fuzzed call: one reply each (the second may have a null id).
  if (page.replies != 2) std::abort();

  // The decoder alone, on whatever object the input holds.
  if (auto json = parse_json(text); json.ok()) (void)decode_install_options(*json);
  return 0;
}
