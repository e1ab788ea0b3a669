// Any text a page could post: reading it and running what it calls must answer or refuse it
// without crashing, throwing or hanging, with a well-formed reply. The host here runs every
// command inline, as the hosts do on the UI thread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/bridge.hpp"

namespace {

using namespace kestrune;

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

// Every reply must be a JSON object that names the call (or null) and carries a value, or a
// failure whose error is a text.
void check_reply(const std::optional<std::uint64_t>& id, const Answer& answer) {
  auto reply = parse_json(format_reply(id, answer));
  if (!reply || !reply->is_object()) std::abort();
  if ((*reply)["id"] != (id ? Json(*id) : Json(nullptr))) std::abort();
  if (!answer.ok && !(*reply)["error"].is_string()) std::abort();
}

struct Page final : EventSink {
  Listeners listeners;
  void emit(std::string_view event, const Json& payload) noexcept override {
    if (listeners.has(event) && !parse_json(format_event(event, payload))) std::abort();
  }
  void receive(std::string_view message, CommandContext& context) {
    auto parsed = parse_call(message);
    if (auto* refusal = std::get_if<Refusal>(&parsed))
      return check_reply(refusal->id, Answer{false, Json(refusal->error)});
    const Call& call = std::get<Call>(parsed);
    if (!call.args.is_object()) std::abort();
    check_reply(call.id, run_command(*call.command, call.args, context));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Window window;
  Bodies bodies;
  Page page;
  CommandContext context{bodies, page, &window, &page.listeners};
  page.receive(R"({"id":0,"cmd":"event.listen","args":{"event":"install_progress"}})", context);
  if (!page.listeners.has("install_progress")) std::abort();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  page.receive(text, context);

  // The decoder alone, on whatever object the input holds.
  if (auto json = parse_json(text); json.ok()) (void)decode_install_options(*json);
  return 0;
}
