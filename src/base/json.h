// The one JSON codec of the program. Records describe their members once, as a table returned by
// an ADL-found `JsonFields(std::type_identity<R>)`, and that table drives decoding and encoding:
//
//   inline constexpr auto JsonFields(std::type_identity<Config>) {
//     return std::tuple{json::Member("store_url", &Config::StoreURL), ...};
//   }
//
// Decoding: member names match keys ignoring letter case, unknown members are ignored, null or a
// missing member leaves the field as it was, a value of the wrong JSON type fails the whole decode.
// Encoding: records keep their field order; `<`, `>`, `&`, U+2028 and U+2029 are escaped; invalid
// UTF-8 is written as U+FFFD.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace tarnwick::json {

using Value = nlohmann::ordered_json;

enum class Omit { Never, WhenZero };
enum class Indent { None, TwoSpaces };

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Omit omit;
};

template <class R, class M>
constexpr Field<R, M> Member(std::string_view key, M R::*member, Omit omit = Omit::Never) {
  return {key, member, omit};
}

template <class T>
concept Record = requires {
  JsonFields(std::type_identity<T>{});
};

// Parses a whole text: data after the value is an error. Every valid JSON text parses: invalid
// UTF-8 is repaired first, an unpaired surrogate escape reads as U+FFFD, and a number too large
// for a double is kept as a binary value (holding its text) that no field decodes.
Result<Value> Parse(std::string_view text);
// Parses the first value of a text and ignores what follows (request bodies).
Result<Value> ParseFirst(std::string_view text);
// Serialises a value: compact, or two-space indented; never throws.
std::string Dump(const Value& value, Indent indent = Indent::None);

namespace detail {

std::string_view TypeName(const Value& v);
bool KeyMatches(std::string_view key, std::string_view name);
Error WrongType(std::string_view key, std::string_view want, const Value& got);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
Result<void> DecodeInto(const Value& v, T& out, std::string_view key);

// Decodes one member into the field whose key matches `name`, exactly or ignoring letter case.
template <class T>
Result<void> DecodeMember(const Value& v, T& out, std::string_view name, bool exact,
                          bool& matched) {
  Result<void> result;
  const auto try_field = [&](const auto& f) {
    if (matched || !(exact ? f.key == name : KeyMatches(f.key, name))) return;
    matched = true;
    result = DecodeInto(v, out.*(f.member), f.key);
  };
  std::apply([&](const auto&... f) { (try_field(f), ...); }, JsonFields(std::type_identity<T>{}));
  return result;
}

template <class T>
Result<void> DecodeRecord(const Value& v, T& out) {
  if (v.is_null()) return {};
  if (!v.is_object()) return std::unexpected(WrongType("", "object", v));
  for (const auto& [name, member_value] : v.items()) {
    if (member_value.is_null()) continue;
    bool matched = false;
    if (auto r = DecodeMember(member_value, out, name, true, matched); !r) return r;
    if (matched) continue;
    if (auto r = DecodeMember(member_value, out, name, false, matched); !r) return r;
  }
  return {};
}

template <class T>
Result<void> DecodeInto(const Value& v, T& out, std::string_view key) {
  if (v.is_null()) return {};
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return std::unexpected(WrongType(key, "string", v));
    out = v.get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return std::unexpected(WrongType(key, "boolean", v));
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      const auto n = v.get<std::int64_t>();
      if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
        return std::unexpected(WrongType(key, "integer in range", v));
      out = static_cast<T>(n);
    } else if (v.is_number_unsigned()) {
      const auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(WrongType(key, "integer in range", v));
      out = static_cast<T>(n);
    } else {
      return std::unexpected(WrongType(key, "integer", v));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return std::unexpected(WrongType(key, "number", v));
    out = v.get<T>();
  } else if constexpr (std::is_same_v<T, Value>) {
    out = v;
  } else if constexpr (IsVector<T>::value) {
    if (!v.is_array()) return std::unexpected(WrongType(key, "array", v));
    T items;
    items.reserve(v.size());
    for (const auto& element : v) {
      auto& item = items.emplace_back();
      if (auto r = DecodeInto(element, item, key); !r) return r;
    }
    out = std::move(items);
  } else if constexpr (IsOptional<T>::value) {
    if (!out) out.emplace();
    return DecodeInto(v, *out, key);
  } else {
    static_assert(Record<T>, "no JSON form for this type");
    if (!v.is_object()) return std::unexpected(WrongType(key, "object", v));
    return DecodeRecord(v, out);
  }
  return {};
}

template <class T>
bool IsZero(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
    return value.empty();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == T{};
  } else if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (std::is_same_v<T, Value>) {
    return value.is_null();
  } else {
    return false;
  }
}

template <class T>
Value EncodeValue(const T& value);

template <class T>
Value EncodeRecord(const T& record) {
  Value object = Value::object();
  const auto put = [&](const auto& f) {
    const auto& value = record.*(f.member);
    if (f.omit == Omit::WhenZero && IsZero(value)) return;
    object[std::string(f.key)] = EncodeValue(value);
  };
  std::apply([&](const auto&... f) { (put(f), ...); }, JsonFields(std::type_identity<T>{}));
  return object;
}

template <class T>
Value EncodeValue(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T> ||
                std::is_same_v<T, Value>) {
    return Value(value);
  } else if constexpr (IsVector<T>::value) {
    Value array = Value::array();
    for (const auto& item : value) array.push_back(EncodeValue(item));
    return array;
  } else if constexpr (IsOptional<T>::value) {
    return value ? EncodeValue(*value) : Value(nullptr);
  } else {
    static_assert(Record<T>, "no JSON form for this type");
    return EncodeRecord(value);
  }
}

}  // namespace detail

// Decodes a parsed value over `record`: a top-level null leaves it unchanged.
template <Record T>
Result<void> FromValue(const Value& value, T& record) {
  if (!value.is_null() && !value.is_object())
    return std::unexpected(detail::WrongType("", "object", value));
  return detail::DecodeRecord(value, record);
}

// Decodes a whole text over `record`.
template <Record T>
Result<void> Decode(std::string_view text, T& record) {
  auto value = Parse(text);
  if (!value) return std::unexpected(value.error());
  return FromValue(*value, record);
}

// Decodes the first JSON value of a request body over `record`.
template <Record T>
Result<void> DecodeFirst(std::string_view text, T& record) {
  auto value = ParseFirst(text);
  if (!value) return std::unexpected(value.error());
  return FromValue(*value, record);
}

template <Record T>
Value ToValue(const T& record) {
  return detail::EncodeRecord(record);
}

template <Record T>
std::string Encode(const T& record, Indent indent = Indent::None) {
  return Dump(ToValue(record), indent);
}

}  // namespace tarnwick::json
