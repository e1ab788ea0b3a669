/*
 * Decodes the wizard's options object by matching each member against a table of the four expected
 * names, then encodes progress and result records as JSON objects. Decoding stops at the first
 * member of the wrong type, the first repeat, or the first missing member.
 */
#include "core/records.hpp"

#include <set>

namespace kestrune {
namespace {

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

}  // namespace

Result<InstallOptions> decode_install_options(const Json& value) {
  if (!value.is_object()) return fail(invalid_type(value, "struct InstallOptions"));

  InstallOptions options;
  struct Field {
    std::string_view name;
    bool* flag;  // null for the one text member
  };
  // The table's order decides which missing member is reported: when all four are absent, the
  // error names targetDir.
  const std::array<Field, 4> fields{{
      {"targetDir", nullptr},
      {"desktopShortcut", &options.desktopShortcut},
      {"startMenuShortcut", &options.startMenuShortcut},
      {"launchAfter", &options.launchAfter},
  }};

  std::set<std::string_view> seen;
  for (const auto& [key, member] : value.items()) {
    for (const Field& field : fields) {
      if (key != field.name) continue;
      // The set holds each recognised name once, so a second member with the same name is refused
      // instead of overwriting the first.
      if (!seen.insert(field.name).second) return fail("duplicate field `" + std::string(field.name) + "`");
      if (field.flag == nullptr) {
        if (!member.is_string()) return fail(invalid_type(member, "a string"));
        options.targetDir = member.get<std::string>();
      } else {
        if (!member.is_boolean()) return fail(invalid_type(member, "a boolean"));
        *field.flag = member.get<bool>();
      }
    }
  }
  for (const Field& field : fields) {
    if (!seen.contains(field.name)) return fail("missing field `" + std::string(field.name) + "`");
  }
  return options;
}

Json to_json(const InstallProgress& progress) {
  Json out = Json::object();
  out["phase"] = progress.phase;
  // pct is widened to unsigned before it is stored; phase percentages run from 5 to 100.
  out["pct"] = static_cast<unsigned>(progress.pct);
  return out;
}

Json to_json(const InstallResult& result) {
  Json out = Json::object();
  out["installDir"] = result.installDir;
  out["launcherExe"] = result.launcherExe;
  out["launchAfter"] = result.launchAfter;
  return out;
}

}  // namespace kestrune
