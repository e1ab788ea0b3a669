// The protocol's pieces: reading a call (with the grant check), the reply and event texts, and
// the listener table.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/bridge.hpp"

namespace kestrune {
namespace {

// The reply a host sends for a message that runs nothing, or an empty text for a call.
std::string refusal_reply(std::string_view message) {
  // parse_call gives either a Call or a Refusal; only a Refusal is turned into a reply, with its
  // id and its error text as a failing Answer.
  auto parsed = parse_call(message);
  const auto* refusal = std::get_if<Refusal>(&parsed);
  return refusal ? format_reply(refusal->id, Answer{false, Json(refusal->error)}) : std::string();
}

TEST(ParseCall, MessagesThatRunNothingAreRefusedWithTheirId) {
  struct Case {
    const char* message;
    const char* reply;
  };
  // Checks run in order: JSON text, object, id, cmd, args, then the grant; the id is null until it
  // has been read, and every later refusal carries it. An id must be a non-negative whole number,
  // so -1, "1" and 1.5 count as none. Command names are matched with letter case, but a dotted
  // name is refused as not allowed in any case.
  const Case cases[] = {
      {"not json", R"({"id":null,"ok":false,"error":"invalid message: not a valid JSON text"})"},
      {"[1,2]", R"({"id":null,"ok":false,"error":"invalid message: not a JSON object"})"},
      {R"({"cmd":"install_launcher","args":{}})", R"({"id":null,"ok":false,"error":"invalid message: no id"})"},
      {R"({"id":-1,"cmd":"default_install_dir"})", R"({"id":null,"ok":false,"error":"invalid message: no id"})"},
      {R"({"id":"1","cmd":"default_install_dir"})", R"({"id":null,"ok":false,"error":"invalid message: no id"})"},
      {R"({"id":1.5,"cmd":"default_install_dir"})", R"({"id":null,"ok":false,"error":"invalid message: no id"})"},
      {R"({"id":3,"args":{}})", R"({"id":3,"ok":false,"error":"invalid message: cmd must be a text"})"},
      {R"({"id":3,"cmd":7})", R"({"id":3,"ok":false,"error":"invalid message: cmd must be a text"})"},
      {R"({"id":4,"cmd":"install_launcher","args":[]})",
       R"({"id":4,"ok":false,"error":"invalid message: args must be an object"})"},
      {R"({"id":5,"cmd":"install_launcher","args":"x"})",
       R"({"id":5,"ok":false,"error":"invalid message: args must be an object"})"},
      // The grant check: a module operation outside the table is refused, any other name unknown.
      {R"({"id":6,"cmd":"window.toggle_maximize"})",
       R"({"id":6,"ok":false,"error":"operation window.toggle_maximize is not allowed"})"},
      {R"({"id":7,"cmd":"window.set_size","args":{"width":10}})",
       R"({"id":7,"ok":false,"error":"operation window.set_size is not allowed"})"},
      {R"({"id":8,"cmd":"Default_Install_Dir"})",
       R"({"id":8,"ok":false,"error":"Command Default_Install_Dir not found"})"},
      {R"({"id":9,"cmd":"nope"})", R"({"id":9,"ok":false,"error":"Command nope not found"})"},
      {R"({"id":10,"cmd":"Window.Minimize"})",
       R"({"id":10,"ok":false,"error":"operation Window.Minimize is not allowed"})"},
      // The grant check comes last: a refused name with bad arguments is told about the arguments.
      {R"({"id":11,"cmd":"window.maximize","args":[]})",
       R"({"id":11,"ok":false,"error":"invalid message: args must be an object"})"},
  };
  // The message is streamed into a failure so that the case that failed can be told apart.
  for (const auto& c : cases) EXPECT_EQ(refusal_reply(c.message), c.reply) << c.message;
}

TEST(ParseCall, ACallCarriesItsTableEntryAndAnObjectOfArguments) {
  struct Case {
    const char* message;
    std::uint64_t id;
    const char* command;
    const char* args;
  };
  // Zero and the largest 64-bit id are both accepted; missing or null args become {}, keys may
  // come in any order and unknown keys such as extra are ignored.
  const Case cases[] = {
      {R"({"id":0,"cmd":"default_install_dir"})", 0, "default_install_dir", "{}"},
      {R"({"id":18446744073709551615,"cmd":"window.close","args":null})", 18446744073709551615u, "window.close", "{}"},
      {R"({"cmd":"install_launcher","args":{"opts":1},"id":2,"extra":true})", 2, "install_launcher", R"({"opts":1})"},
      {R"({"id":3,"cmd":"dialog.open","args":{"directory":true}})", 3, "dialog.open", R"({"directory":true})"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_call(c.message);
    const Call* call = std::get_if<Call>(&parsed);
    ASSERT_NE(call, nullptr) << c.message;
    EXPECT_EQ(call->id, c.id);
    // The command is compared with the table entry that classify gives for the same name.
    EXPECT_EQ(call->command, classify(c.command).value()) << c.message;
    EXPECT_EQ(dump_json(call->args), c.args);
  }
}

TEST(Texts, RepliesAndEventsAreSerialisedExactly) {
  EXPECT_EQ(format_reply(7, Answer{true, Json("D:\\Игры")}), R"({"id":7,"ok":true,"value":"D:\\Игры"})");
  EXPECT_EQ(format_reply(8, Answer{true, nullptr}), R"({"id":8,"ok":true,"value":null})");
  // No id is written as null.
  EXPECT_EQ(format_reply(std::nullopt, Answer{false, Json("invalid message")}),
            R"({"id":null,"ok":false,"error":"invalid message"})");
  // Object members keep the order they were given in: launcherExe stays before launchAfter, though
  // sorted it would come after.
  EXPECT_EQ(
      format_reply(
          3,
          Answer{true, Json{{"installDir", "C:\\K"}, {"launcherExe", "C:\\K\\kestrune.exe"}, {"launchAfter", false}}}),
      R"({"id":3,"ok":true,"value":{"installDir":"C:\\K","launcherExe":"C:\\K\\kestrune.exe","launchAfter":false}})");
  EXPECT_EQ(format_event("install_progress", Json{{"phase", "Подготовка"}, {"pct", 5}}),
            R"({"event":"install_progress","payload":{"phase":"Подготовка","pct":5}})");
}

TEST(Listeners, AnEventHasListenersFromListenUntilTheLastMatchingUnlisten) {
  // Ids come from one counter shared by all events, starting at 1, so first, second and other are
  // 1, 2 and 3.
  Listeners listeners;
  EXPECT_FALSE(listeners.has("install_progress"));
  const std::uint64_t first = listeners.listen("install_progress");
  const std::uint64_t second = listeners.listen("install_progress");
  const std::uint64_t other = listeners.listen("other");
  EXPECT_EQ(first, 1u);
  EXPECT_EQ((std::set<std::uint64_t>{first, second, other}).size(), 3u) << "every listener id is new";

  // Each of these three names a wrong pair of event and id, so nothing is removed.
  listeners.unlisten("install_progress", other);  // another event's id
  listeners.unlisten("nothing", first);
  listeners.unlisten("install_progress", 99);
  EXPECT_TRUE(listeners.has("install_progress"));
  listeners.unlisten("install_progress", first);
  EXPECT_TRUE(listeners.has("install_progress"));
  listeners.unlisten("install_progress", second);
  EXPECT_FALSE(listeners.has("install_progress"));
  EXPECT_TRUE(listeners.has("other"));
  // Event names are matched with letter case.
  EXPECT_FALSE(listeners.has("Install_Progress"));
  // Removed ids are not given out again: after 1, 2 and 3 the next is 4.
  EXPECT_EQ(listeners.listen("install_progress"), 4u) << "ids are never reused";
}

}  // namespace
}  // namespace kestrune
