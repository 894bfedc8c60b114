#include "base/json.h"

#include <sstream>

#include "base/utf8.h"

namespace tarnwick::json {
namespace {

// Deeper documents than any record of ours are refused before nlohmann (whose copy and compare
// are recursive) sees them.
constexpr int kMaxDepth = 1000;

bool tooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the useful part.
std::string parseMessage(const std::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    if (const auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  return std::string(what);
}

Result<Value> parse(std::string_view raw, bool whole) {
  // Valid input (the usual case) is parsed in place; only broken UTF-8 pays for a repaired copy.
  std::string repaired;
  std::string_view text = raw;
  if (!utf8::IsValid(raw)) {
    repaired = utf8::Repair(raw);
    text = repaired;
  }
  if (tooDeep(text)) return Fail("json: exceeded max depth");
  try {
    if (whole) return Value::parse(text.begin(), text.end());
    std::istringstream in{std::string(text)};
    Value value;
    in >> value;
    return value;
  } catch (const std::exception& e) {
    return Fail(parseMessage(e));
  }
}

}  // namespace

Result<Value> Parse(std::string_view text) { return parse(text, true); }

Result<Value> ParseFirst(std::string_view text) { return parse(text, false); }

std::string Dump(const Value& value, Indent indent) {
  const std::string raw = value.dump(indent == Indent::TwoSpaces ? 2 : -1, ' ', false,
                                     nlohmann::detail::error_handler_t::replace);
  // <, > and & only occur inside strings, so replacing them anywhere keeps the text valid JSON
  // that is safe to embed in HTML.
  std::string out;
  out.reserve(raw.size() + raw.size() / 16);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
               (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
      out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace detail {

std::string_view TypeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::object: return "object";
    case Value::value_t::array: return "array";
    case Value::value_t::string: return "string";
    case Value::value_t::boolean: return "boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned: return "integer";
    case Value::value_t::number_float: return "number";
    default: return "value";
  }
}

bool KeyMatches(std::string_view key, std::string_view name) {
  if (key.size() != name.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(key[i]) != lower(name[i])) return false;
  }
  return true;
}

Error WrongType(std::string_view key, std::string_view want, const Value& got) {
  std::string got_text(TypeName(got));
  if (got.is_number()) got_text += " " + got.dump();
  if (key.empty()) return Error{"json: cannot decode " + got_text + " as " + std::string(want)};
  return Error{"json: cannot decode " + got_text + " into field \"" + std::string(key) +
               "\" of type " + std::string(want)};
}

}  // namespace detail
}  // namespace tarnwick::json
