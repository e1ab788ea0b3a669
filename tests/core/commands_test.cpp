#include <gtest/gtest.h>

#include <vector>

#include "core/commands.hpp"

namespace kestrune {
namespace {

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

Json args_of(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Json();
}

Answer call(FakeBodies& bodies, std::string_view name, std::string_view args, RecordingSink* sink = nullptr) {
  RecordingSink local;
  auto answer = handle_command(name, args_of(args), bodies, sink ? *sink : local);
  EXPECT_TRUE(answer.has_value()) << name;
  return answer.value_or(Answer{});
}

TEST(Commands, DecodingFailuresHaveExactTextsAndRunNothing) {
  const std::string opts_prefix = "invalid args `opts` for command `install_launcher`: ";
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    std::string error;
  };
  const Case cases[] = {
      {"no opts", "install_launcher", R"({})",
       opts_prefix + "command install_launcher missing required key opts"},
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
       "invalid args `launcherExe` for command `launch_installed_launcher`: invalid type: integer `42`, expected a string"},
      {"float for launcherExe", "launch_installed_launcher", R"({"launcherExe":1.5})",
       "invalid args `launcherExe` for command `launch_installed_launcher`: invalid type: floating point `1.5`, expected a string"},
  };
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

TEST(Commands, AcceptsUnknownMembersAndAnswersInOrder) {
  FakeBodies bodies;
  RecordingSink sink;
  const Answer answer = call(bodies, "install_launcher",
                             R"({"opts":{"launchAfter":false,"targetDir":" C:\\Игры\\ ","extra":[1],)"
                             R"("desktopShortcut":true,"startMenuShortcut":false},"other":1})",
                             &sink);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(bodies.last.targetDir, " C:\\Игры\\ ");  // untrimmed
  EXPECT_TRUE(bodies.last.desktopShortcut);
  EXPECT_FALSE(bodies.last.startMenuShortcut);
  EXPECT_FALSE(bodies.last.launchAfter);
  EXPECT_EQ(dump_json(answer.value),
            R"({"installDir":" C:\\Игры\\ ","launcherExe":" C:\\Игры\\ \\kestrune.exe","launchAfter":false})");
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0], R"(install_progress {"phase":"Подготовка","pct":5})");
}

TEST(Commands, FailingInstallAnswersItsTextAndCanRunAgain) {
  FakeBodies bodies;
  bodies.install_error = "не удалось создать папку установки C:\\K: Access denied. (os error 5)";
  const char* args = R"({"opts":{"targetDir":"C:\\K","desktopShortcut":true,"startMenuShortcut":true,"launchAfter":true}})";
  Answer first = call(bodies, "install_launcher", args);
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.value, Json(bodies.install_error));
  bodies.install_error.clear();
  Answer second = call(bodies, "install_launcher", args);
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(bodies.installs, 2);
  EXPECT_EQ(second.value["launchAfter"], Json(true));
}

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

  RecordingSink sink;
  for (const char* name : {"Install_Launcher", "DEFAULT_INSTALL_DIR", "install_launcher ", "", "launch"}) {
    EXPECT_FALSE(handle_command(name, Json::object(), bodies, sink).has_value()) << name;
  }
  EXPECT_EQ(command_not_found_text("Install_Launcher"), "Command Install_Launcher not found");
}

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

TEST(Json, KeepsRepeatedMembersAndRefusesDeepNesting) {
  auto parsed = parse_json(R"({"a":1,"a":2})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)["a"], Json(1));
  EXPECT_FALSE(parse_json(std::string(65, '[') + std::string(65, ']')).ok());
  EXPECT_TRUE(parse_json(std::string(64, '[') + std::string(64, ']')).ok());
  for (const char* bad : {"", "{", "{\"a\":}", "\"\xC3\"", "[1,]", "nul", "{} {}"}) {
    EXPECT_FALSE(parse_json(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace kestrune
