/*
 * Parses JSON through nlohmann's SAX interface into an ordered_json document, and serialises and
 * describes values for messages. DomBuilder keeps a stack of pointers to the open containers. Each
 * value goes into the top one, under the last key seen when it is an object, and opening a
 * container also pushes it. A repeated key is appended rather than overwritten, and a 65th level
 * of nesting stops the parse. parse_json turns every failure, returned or thrown, into one of two
 * texts.
 */
#include "core/json.hpp"

#include <vector>

namespace kestrune {
namespace {

// Counts open containers: arrays nested 64 deep parse, and the 65th open is refused.
constexpr std::size_t kMaxDepth = 64;

// Builds the document like nlohmann's own DOM builder, except that object members are
// appended rather than assigned, so a repeated key is kept.
class DomBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DomBuilder(Json& root) : root_(root) {}

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return scalar(Json(v)); }
  bool string(string_t& v) { return scalar(Json(std::move(v))); }
  // Returning false stops the parse.
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  // Returning false makes sax_parse return false instead of throwing, so the text is reported as
  // invalid.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool too_deep() const { return too_deep_; }

 private:
  using Members = std::vector<std::pair<const std::string, Json>>;

  // A pointer kept on the stack stays valid: while a child container is open, nothing more is
  // added to its parent's vector.
  Json* place(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    // The ordered map is a vector underneath; appending keeps a repeated key.
    Members& members = parent.get_ref<Json::object_t&>();
    // key_ is moved out, so each key belongs to exactly one member.
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }
  bool scalar(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json v) {
    // Both depth and syntax failures make sax_parse return false; this flag lets parse_json tell
    // them apart.
    if (stack_.size() >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    // Pops the container that the matching open pushed.
    stack_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> stack_;
  std::string key_;
  bool too_deep_ = false;
};

}  // namespace

Result<Json> parse_json(std::string_view text) {
  Json root;
  DomBuilder builder(root);
  bool ok = false;
  try {
    // Exceptions are caught as well, so parse_json never throws.
    ok = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (...) {
    ok = false;
  }
  if (!ok) return fail(builder.too_deep() ? "JSON nested too deeply" : "not a valid JSON text");
  return root;
}

std::string dump_json(const Json& value) {
  try {
    // An indent of -1 gives compact output, ensure_ascii false keeps non-ASCII as UTF-8, and
    // replace substitutes invalid UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (...) {
    return "null";
  }
}

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      // A boolean true gives "boolean `true`", while the text "true" gives `string "true"` through
      // dump_json's quoting.
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      return "string " + dump_json(value);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + dump_json(value) + "`";
    case Json::value_t::number_float:
      return "floating point `" + dump_json(value) + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Types not listed above, such as binary or discarded, fall here.
    default:
      return "value";
  }
}

}  // namespace kestrune
