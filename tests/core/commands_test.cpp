/*
 * Tests the command layer that the page reaches. classify turns a called name into an entry of
 * command_table, and run_command decodes the JSON arguments and dispatches to CommandBodies (the
 * program's commands) or to ShellOps and Listeners (the shell operations). The reply is an Answer
 * whose ok flag and JSON value carry either the result or the error text. The fakes record what
 * they were asked to do (FakeBodies counts calls, FakeWindow logs call names, RecordingSink keeps
 * events as text), so each test can check both the exact answer and that a refused call ran
 * nothing. Further tests cover throwing handlers, the one-name-once table, worker commands run
 * without UI state, progress records, and the JSON parser's limits.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "core/bridge.hpp"
#include "core/commands.hpp"

namespace kestrune {
namespace {

// Flattens each event into "name payload" text through dump_json, so tests compare whole strings,
// including the member order the serialiser produces.
struct RecordingSink final : EventSink {
  std::vector<std::string> events;
  void emit(std::string_view event, const Json& payload) noexcept override {
    events.push_back(std::string(event) + " " + dump_json(payload));
  }
};

struct FakeBodies final : CommandBodies {
  int installs = 0;
  int launches = 0;
  InstallOptions last;
  std::string install_error;  // fail with this when set
  // While this stays empty, detect_existing_install answers JSON null.
  std::optional<std::string> existing;

  std::string default_install_dir() override { return "C:\\Users\\Игрок\\AppData\\Local\\Kestrune"; }
  std::optional<std::string> detect_existing_install() override { return existing; }
  Result<InstallResult> install_launcher(const InstallOptions& options, EventSink& events) override {
    ++installs;
    last = options;
    emit_progress(events, phase(PhaseId::Preparing).text, phase(PhaseId::Preparing).pct);
    if (!install_error.empty()) return fail(install_error);
    return InstallResult{options.targetDir, options.targetDir + "\\kestrune.exe", options.launchAfter};
  }
  Status launch_installed_launcher(const std::string&) override {
    ++launches;
    return {};
  }
};

struct FakeWindow final : ShellOps {
  std::vector<std::string> calls;
  // The default is an empty optional, which the dialog test treats as a cancelled choice; tests
  // replace it with a path or with a failure.
  Result<std::optional<std::string>> chosen = std::optional<std::string>();
  // Returned by set_focus after the call is logged, so a failing focus still appears in calls.
  Status focus = {};
  Status minimize() override { return record("minimize"); }
  Status close() override { return record("close"); }
  Status start_dragging() override { return record("start_dragging"); }
  Status set_focus() override {
    (void)record("set_focus");
    return focus;
  }
  Result<std::optional<std::string>> open_dialog(bool directory) override {
    calls.push_back(directory ? "open_dialog(directory)" : "open_dialog(file)");
    return chosen;
  }
  // Logs the operation name and reports success; minimize, close and start_dragging all go through
  // here.
  Status record(const char* name) {
    calls.push_back(name);
    return {};
  }
};

// A text that fails to parse is reported as a test failure and replaced by a default Json, so the
// command still runs and its answer can still be inspected.
Json args_of(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Json();
}

// Everything a handler may act on, recorded.
struct Context {
  FakeBodies bodies;
  RecordingSink events;
  FakeWindow window;
  Listeners listeners;
  // Declared after the members it refers to, so bodies, events, window and listeners are already
  // constructed when refs binds them.
  CommandContext refs{bodies, events, &window, &listeners};

  // An unknown name fails the test and yields a default Answer, without running anything.
  Answer call(std::string_view name, std::string_view args) {
    auto command = classify(name);
    EXPECT_TRUE(command.ok()) << name;
    return command ? run_command(**command, args_of(args), refs) : Answer{};
  }
};

// Each call gets a fresh window and listener table; without a sink, events go to a local one and
// are thrown away when the call returns.
Answer call(FakeBodies& bodies, std::string_view name, std::string_view args, RecordingSink* sink = nullptr) {
  RecordingSink local;
  FakeWindow window;
  Listeners listeners;
  CommandContext context{bodies, sink ? *sink : local, &window, &listeners};
  auto command = classify(name);
  EXPECT_TRUE(command.ok()) << name;
  return command ? run_command(**command, args_of(args), context) : Answer{};
}

// Each case checks the error text verbatim, then checks that neither body ran and that no event
// was emitted. Together these show that decoding finishes before any body starts.
TEST(Commands, DecodingFailuresHaveExactTextsAndRunNothing) {
  const std::string opts_prefix = "invalid args `opts` for command `install_launcher`: ";
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    std::string error;
  };
  // Every text is the prefix naming the argument and command, then the decoder's detail. Note
  // "duplicate field" here, although the plain JSON parser keeps repeated members.
  const Case cases[] = {
      {"no opts", "install_launcher", R"({})", opts_prefix + "command install_launcher missing required key opts"},
      {"no targetDir", "install_launcher",
       R"({"opts":{"desktopShortcut":true,"startMenuShortcut":true,"launchAfter":true}})",
       opts_prefix + "missing field `targetDir`"},
      {"no desktopShortcut", "install_launcher",
       R"({"opts":{"targetDir":"C:\\K","startMenuShortcut":true,"launchAfter":true}})",
       opts_prefix + "missing field `desktopShortcut`"},
      {"no startMenuShortcut", "install_launcher",
       R"({"opts":{"targetDir":"C:\\K","desktopShortcut":true,"launchAfter":true}})",
       opts_prefix + "missing field `startMenuShortcut`"},
      {"no launchAfter", "install_launcher",
       R"({"opts":{"targetDir":"C:\\K","desktopShortcut":true,"startMenuShortcut":true}})",
       opts_prefix + "missing field `launchAfter`"},
      {"string for boolean", "install_launcher",
       R"({"opts":{"targetDir":"C:\\K","desktopShortcut":"true","startMenuShortcut":true,"launchAfter":true}})",
       opts_prefix + "invalid type: string \"true\", expected a boolean"},
      {"number for text", "install_launcher",
       R"({"opts":{"targetDir":5,"desktopShortcut":true,"startMenuShortcut":true,"launchAfter":true}})",
       opts_prefix + "invalid type: integer `5`, expected a string"},
      {"null for boolean", "install_launcher",
       R"({"opts":{"targetDir":"C:\\K","desktopShortcut":true,"startMenuShortcut":null,"launchAfter":true}})",
       opts_prefix + "invalid type: null, expected a boolean"},
      {"repeated member", "install_launcher",
       R"({"opts":{"targetDir":"C:\\K","targetDir":"D:\\","desktopShortcut":true,"startMenuShortcut":true,"launchAfter":true}})",
       opts_prefix + "duplicate field `targetDir`"},
      {"opts not an object", "install_launcher", R"({"opts":"C:\\K"})",
       opts_prefix + "invalid type: string \"C:\\\\K\", expected struct InstallOptions"},
      {"opts an array", "install_launcher", R"({"opts":[]})",
       opts_prefix + "invalid type: sequence, expected struct InstallOptions"},
      {"no launcherExe", "launch_installed_launcher", R"({"launcher":"x"})",
       "invalid args `launcherExe` for command `launch_installed_launcher`: "
       "command launch_installed_launcher missing required key launcherExe"},
      {"number for launcherExe", "launch_installed_launcher", R"({"launcherExe":42})",
       "invalid args `launcherExe` for command `launch_installed_launcher`: invalid type: integer `42`, expected a "
       "string"},
      {"float for launcherExe", "launch_installed_launcher", R"({"launcherExe":1.5})",
       "invalid args `launcherExe` for command `launch_installed_launcher`: invalid type: floating point `1.5`, "
       "expected a string"},
  };
  // Fresh bodies and sink per case, so counts and events from one case cannot hide another's.
  for (const auto& c : cases) {
    FakeBodies bodies;
    RecordingSink sink;
    const Answer answer = call(bodies, c.command, c.args, &sink);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value, Json(c.error)) << c.name;
    EXPECT_EQ(bodies.installs + bodies.launches, 0) << c.name;
    EXPECT_TRUE(sink.events.empty()) << c.name;
  }
}

// Unknown members at both levels ("extra" inside opts, "other" outside) are ignored, and fields
// may come in any order.
TEST(Commands, AcceptsUnknownMembersAndAnswersInOrder) {
  FakeBodies bodies;
  RecordingSink sink;
  const Answer answer = call(bodies, "install_launcher",
                             R"({"opts":{"launchAfter":false,"targetDir":" C:\\Игры\\ ","extra":[1],)"
                             R"("desktopShortcut":true,"startMenuShortcut":false},"other":1})",
                             &sink);
  ASSERT_TRUE(answer.ok);
  // The target is handed to the body exactly as typed, spaces included.
  EXPECT_EQ(bodies.last.targetDir, " C:\\Игры\\ ");  // untrimmed
  EXPECT_TRUE(bodies.last.desktopShortcut);
  EXPECT_FALSE(bodies.last.startMenuShortcut);
  EXPECT_FALSE(bodies.last.launchAfter);
  // The reply lists installDir, launcherExe, launchAfter in this order whatever order the input
  // used.
  EXPECT_EQ(dump_json(answer.value),
            R"({"installDir":" C:\\Игры\\ ","launcherExe":" C:\\Игры\\ \\kestrune.exe","launchAfter":false})");
  ASSERT_EQ(sink.events.size(), 1u);
  // The single event comes from the fake's Preparing phase: text "Подготовка", pct 5.
  EXPECT_EQ(sink.events[0], R"(install_progress {"phase":"Подготовка","pct":5})");
}

// The body's error text becomes the answer value unchanged, and a failure leaves nothing that
// stops the same call succeeding next time; installs counts both runs.
TEST(Commands, FailingInstallAnswersItsTextAndCanRunAgain) {
  FakeBodies bodies;
  bodies.install_error = "не удалось создать папку установки C:\\K: Access denied. (os error 5)";
  const char* args =
      R"({"opts":{"targetDir":"C:\\K","desktopShortcut":true,"startMenuShortcut":true,"launchAfter":true}})";
  Answer first = call(bodies, "install_launcher", args);
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.value, Json(bodies.install_error));
  bodies.install_error.clear();
  Answer second = call(bodies, "install_launcher", args);
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(bodies.installs, 2);
  EXPECT_EQ(second.value["launchAfter"], Json(true));
}

// Small commands ignore any arguments they are given, while names must match exactly.
TEST(Commands, SmallCommandsIgnoreArgumentsAndNamesAreExact) {
  FakeBodies bodies;
  Answer dir = call(bodies, "default_install_dir", R"({"unexpected":true,"x":[1,2]})");
  EXPECT_TRUE(dir.ok);
  EXPECT_EQ(dump_json(dir.value), "\"C:\\\\Users\\\\Игрок\\\\AppData\\\\Local\\\\Kestrune\"");

  EXPECT_EQ(dump_json(call(bodies, "detect_existing_install", "{}").value), "null");
  bodies.existing = " D:\\K ";
  EXPECT_EQ(call(bodies, "detect_existing_install", "{}").value, Json(" D:\\K "));

  Answer launched = call(bodies, "launch_installed_launcher", R"({"launcherExe":"C:\\K\\kestrune.exe","x":1})");
  EXPECT_TRUE(launched.ok);
  EXPECT_TRUE(launched.value.is_null());

  // Case changes, a trailing space, the empty name and a prefix ("launch") are all refused with
  // "Command <name> not found".
  for (const char* name : {"Install_Launcher", "DEFAULT_INSTALL_DIR", "install_launcher ", "", "launch"}) {
    auto command = classify(name);
    ASSERT_FALSE(command.ok()) << name;
    EXPECT_EQ(command.error(), "Command " + std::string(name) + " not found");
  }
}

// Each row gets a new Context whose dialog will return "D:\Игры". The row checks ok, the answer as
// JSON text, and the exact window calls made; refused arguments make no call at all.
TEST(ShellOperations, ActOnTheWindowAndAnswerExactly) {
  struct Case {
    const char* name;
    const char* args;
    const char* answer;  // the reply's value (ok) or error text, as JSON
    bool ok;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"window.minimize", "{}", "null", true, {"minimize"}},
      {"window.start_dragging", R"({"x":1})", "null", true, {"start_dragging"}},
      {"window.set_focus", "{}", "null", true, {"set_focus"}},
      // The host closes the window after the reply; the handler itself leaves it open.
      {"window.close", "{}", "null", true, {}},
      {"dialog.open", R"({"directory":true,"multiple":false})", R"("D:\\Игры")", true, {"open_dialog(directory)"}},
      {"dialog.open", "{}", R"("D:\\Игры")", true, {"open_dialog(file)"}},
      {"dialog.open", R"({"directory":null,"multiple":null})", R"("D:\\Игры")", true, {"open_dialog(file)"}},
      {"dialog.open", R"({"directory":"yes"})", R"("invalid args `directory`: expected a boolean")", false, {}},
      {"dialog.open", R"({"multiple":1})", R"("invalid args `multiple`: expected a boolean")", false, {}},
      {"dialog.open", R"({"multiple":true})", R"("dialog.open: multiple selection is not supported")", false, {}},
      {"event.listen", "{}", R"("invalid args `event`: expected a string")", false, {}},
      {"event.listen", R"({"event":5})", R"("invalid args `event`: expected a string")", false, {}},
      {"event.unlisten", R"({"id":1})", R"("invalid args `event`: expected a string")", false, {}},
      {"event.unlisten", R"({"event":"x"})", R"("invalid args `id`: expected a listener id")", false, {}},
      {"event.unlisten", R"({"event":"x","id":-1})", R"("invalid args `id`: expected a listener id")", false, {}},
  };
  for (const auto& c : cases) {
    Context context;
    context.window.chosen = std::optional<std::string>("D:\\Игры");
    const Answer answer = context.call(c.name, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(dump_json(answer.value), c.answer) << c.name << " " << c.args;
    EXPECT_EQ(context.window.calls, c.calls) << c.name << " " << c.args;
  }

  // Failures reported by the window come back as the answer's error text. A cancelled dialog (an
  // empty optional) is answered ok with null.
  Context context;
  context.window.focus = fail("no focus");
  EXPECT_EQ(dump_json(context.call("window.set_focus", "{}").value), R"("no focus")");
  context.window.chosen = fail("the dialog failed");
  EXPECT_EQ(dump_json(context.call("dialog.open", R"({"directory":true})").value), R"("the dialog failed")");
  context.window.chosen = std::optional<std::string>();
  const Answer cancelled = context.call("dialog.open", R"({"directory":true})");
  EXPECT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
}

// The first listener registered gets id 1. Unlistening with that event and id answers null and
// empties the table for that event.
TEST(ShellOperations, ListenAndUnlistenKeepTheListenerTable) {
  Context context;
  const Answer listened = context.call("event.listen", R"({"event":"install_progress"})");
  ASSERT_TRUE(listened.ok);
  EXPECT_EQ(listened.value, Json(1));
  EXPECT_TRUE(context.listeners.has("install_progress"));
  const Answer unlistened = context.call("event.unlisten", R"({"event":"install_progress","id":1})");
  EXPECT_TRUE(unlistened.ok);
  EXPECT_TRUE(unlistened.value.is_null());
  EXPECT_FALSE(context.listeners.has("install_progress"));
}

// A handler that throws is answered in the page's words for the call.
struct Throwing final : ShellOps {
  // The std::exception case lets the answer carry what(); start_dragging throws an int, which
  // carries no text.
  Status minimize() override { throw std::runtime_error("boom"); }
  Status close() override { return {}; }
  Status start_dragging() override { throw 42; }
  Status set_focus() override { return {}; }
  Result<std::optional<std::string>> open_dialog(bool) override { return std::optional<std::string>(); }
};

// The two queried bodies throw in the same two ways: a std::runtime_error and a bare int.
struct ThrowingBodies final : CommandBodies {
  std::string default_install_dir() override { throw std::runtime_error("no profile"); }
  std::optional<std::string> detect_existing_install() override { throw 1; }
  Result<InstallResult> install_launcher(const InstallOptions&, EventSink&) override { return fail("x"); }
  Status launch_installed_launcher(const std::string&) override { return {}; }
};

// A std::exception's text is appended after "failed: "; any other thrown value gives just
// "failed". Program commands are prefixed "command ", shell operations are not.
TEST(Commands, AThrowingBodyIsAnsweredAsAFailure) {
  ThrowingBodies bodies;
  RecordingSink events;
  Throwing window;
  Listeners listeners;
  CommandContext context{bodies, events, &window, &listeners};
  const std::pair<const char*, const char*> rows[] = {
      {"default_install_dir", "command default_install_dir failed: no profile"},
      {"detect_existing_install", "command detect_existing_install failed"},
      {"window.minimize", "window.minimize failed: boom"},
      {"window.start_dragging", "window.start_dragging failed"},
  };
  for (const auto& [name, error] : rows) {
    // The names are taken as valid here; an empty object is passed as arguments because none of
    // these handlers read any.
    const Answer answer = run_command(*classify(name).value(), Json::object(), context);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value, Json(error)) << name;
  }
}

// The one table: every name the page may call, found by the grant check and by the call
// reader, each once; and what runs on the worker needs nothing of the UI thread.
TEST(CommandTable, EveryNameIsClassifiedAndReadFromTheOneTable) {
  std::set<std::string_view> names;
  for (const Command& command : command_table()) {
    SCOPED_TRACE(std::string(command.name));
    // The set's insert reports false for a name seen before, which catches a duplicate in the
    // table.
    EXPECT_TRUE(names.insert(command.name).second) << "listed twice";
    auto classified = classify(command.name);
    ASSERT_TRUE(classified.ok()) << classified.error();
    // classify returns a pointer to the table entry itself, so identity is compared rather than
    // contents.
    EXPECT_EQ(*classified, &command);
    // A minimal call message with only an id and cmd must resolve to the same entry that classify
    // found.
    auto parsed = parse_call(R"({"id":1,"cmd":")" + std::string(command.name) + R"("})");
    ASSERT_TRUE(std::holds_alternative<Call>(parsed));
    EXPECT_EQ(std::get<Call>(parsed).command, &command);

    // Worker commands get a CommandContext holding only the bodies and the sink. They must succeed
    // with the install arguments shown, without a shell or listener table.
    if (command.runs_on_worker) {
      // As the host runs it: without the UI thread's shell and listener table.
      FakeBodies bodies;
      RecordingSink events;
      CommandContext worker{bodies, events};
      const Answer answer = run_command(command,
                                        args_of(R"({"opts":{"targetDir":"C:\\K","desktopShortcut":true,)"
                                                R"("startMenuShortcut":true,"launchAfter":true}})"),
                                        worker);
      EXPECT_TRUE(answer.ok) << dump_json(answer.value);
    }
  }
  // What the page may call: the program's four commands and the granted shell operations.
  // Granting another operation is a decision, not a side effect of adding a handler.
  const std::set<std::string_view> granted{
      "default_install_dir", "detect_existing_install", "install_launcher", "launch_installed_launcher",
      "event.listen",        "event.unlisten",          "window.minimize",  "window.close",
      "window.set_focus",    "window.start_dragging",   "dialog.open"};
  // Equality with this set catches both a missing name and an extra one.
  EXPECT_EQ(names, granted);
}

// Emits every entry of kPhases in order; each record must match its text and percentage exactly,
// from 5 up to 100.
TEST(Records, ProgressIsSerialisedExactly) {
  RecordingSink sink;
  for (const auto& p : kPhases) emit_progress(sink, p.text, p.pct);
  const std::vector<std::string> expected{
      R"(install_progress {"phase":"Подготовка","pct":5})",
      R"(install_progress {"phase":"Копирование Kestrune","pct":25})",
      R"(install_progress {"phase":"Установка деинсталлера","pct":40})",
      R"(install_progress {"phase":"Создание ярлыков","pct":55})",
      R"(install_progress {"phase":"Регистрация в системе","pct":80})",
      R"(install_progress {"phase":"Завершение","pct":100})",
  };
  EXPECT_EQ(sink.events, expected);
}

// The parser keeps both members of {"a":1,"a":2}, and a lookup returns the first value. Nesting of
// 64 levels is accepted and 65 is refused.
TEST(Json, KeepsRepeatedMembersAndRefusesDeepNesting) {
  auto parsed = parse_json(R"({"a":1,"a":2})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)["a"], Json(1));
  EXPECT_FALSE(parse_json(std::string(65, '[') + std::string(65, ']')).ok());
  EXPECT_TRUE(parse_json(std::string(64, '[') + std::string(64, ']')).ok());
  // Each of these is refused: empty input, an unclosed object, a missing value, a string with a
  // stray non-ASCII byte, a trailing comma, a cut-off literal, and a second value after the first.
  for (const char* bad : {"", "{", "{\"a\":}", "\"\xC3\"", "[1,]", "nul", "{} {}"}) {
    EXPECT_FALSE(parse_json(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace kestrune
