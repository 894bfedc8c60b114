/*
 * Exercises the JSON codec through Decode, DecodeFirst and Encode, using two small records, one
 * nested in the other, as the targets. The decode tests feed literal texts through parsing and
 * then over a default-built record, checking either the resulting fields or the error. The encode
 * tests go the other way and compare the complete output text, so key order, omission and escaping
 * all count.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace tarnwick::json {
namespace {

// The record and its JsonFields share a namespace because the codec finds the table by
// argument-dependent lookup through std::type_identity<Inner>.
struct Inner {
  std::string name;
  std::int64_t count = 0;
};
inline constexpr auto JsonFields(std::type_identity<Inner>) {
  // WhenZero drops a count of 0 from the output, while an empty name is still written as "".
  return std::tuple{Member("name", &Inner::name), Member("count", &Inner::count, Omit::WhenZero)};
}

struct Outer {
  // The non-zero defaults here and in `number` let a test tell a field left alone from one decoded
  // to an empty string or 0.
  std::string text = "keep";
  std::int64_t number = 7;
  // Narrower than `number`, so a value that fits 64 bits can still be refused for range.
  int small = 0;
  bool flag = false;
  std::vector<std::string> lines;
  std::vector<Inner> items;
  std::optional<Inner> maybe;
};
inline constexpr auto JsonFields(std::type_identity<Outer>) {
  // The order of this table is the order of keys in the output, which the encode tests compare
  // literally.
  return std::tuple{Member("text", &Outer::text),   Member("number", &Outer::number),
                    Member("small", &Outer::small), Member("flag", &Outer::flag),
                    Member("lines", &Outer::lines), Member("items", &Outer::items),
                    Member("maybe", &Outer::maybe)};
}

TEST(JsonDecode, AcceptsAndMerges) {
  struct Case {
    const char* name;
    std::string input;
    // A \x escape in C++ takes in every hex digit after it, so an expected text with a "b" right
    // after \xBD has to be split into two literals.
    std::string text;
    std::int64_t number;
  } cases[] = {
      {"exact keys", R"({"text":"a","number":3})", "a", 3},
      {"keys ignore case", R"({"TEXT":"b","NumBer":4})", "b", 4},
      {"null keeps the field", R"({"text":null,"number":null})", "keep", 7},
      {"missing keeps the field", R"({})", "keep", 7},
      {"unknown members ignored", R"({"other":[1,{"x":2}],"text":"c"})", "c", 7},
      {"top-level null keeps all", "null", "keep", 7},
      {"a later folded key wins over an earlier exact one", R"({"number":1,"NUMBER":2})", "keep",
       2},
      {"min int64", R"({"number":-9223372036854775808})", "keep", INT64_MIN},
      {"max int64", R"({"number":9223372036854775807})", "keep", INT64_MAX},
      {"invalid UTF-8 becomes U+FFFD", "{\"text\":\"a\xff\"}", "a\xEF\xBF\xBD", 7},
      {"lone high surrogate becomes U+FFFD", R"({"text":"a\uD800b"})",
       "a\xEF\xBF\xBD"
       "b",
       7},
      {"lone low surrogate, lower case", R"({"text":"\udc00"})", "\xEF\xBF\xBD", 7},
      {"surrogate at the end of the text", R"({"text":"a\uDBFF"})", "a\xEF\xBF\xBD", 7},
      {"escaped pair stays a pair", R"({"text":"\uD83D\uDE00"})", "\xF0\x9F\x98\x80", 7},
      {"high before a pair", R"({"text":"\uD800\uD83D\uDE00"})", "\xEF\xBF\xBD\xF0\x9F\x98\x80", 7},
      {"escaped backslash is no escape", R"({"text":"\\uD800"})", "\\uD800", 7},
      {"overflowing number in unknown members",
       R"({"x":1e400,"y":[-1E+400,{"z":1e999}],"number":3})", "keep", 3},
      {"overflow beside a lone surrogate", R"({"x":1e400,"text":"\uDFFF","number":2})",
       "\xEF\xBF\xBD", 2},
      {"400-digit integer in an unknown member",
       "{\"x\":" + std::string(400, '9') + ",\"number\":4}", "keep", 4},
      {"underflow is a number", R"({"x":1e-400,"number":5})", "keep", 5},
      {"number text in a string is text", R"({"text":"1e400"})", "1e400", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outer out;
    ASSERT_TRUE(Decode(c.input, out).has_value()) << c.input;
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.number, c.number);
  }
}

TEST(JsonDecode, RejectsWrongTypes) {
  // Some rows fail in parsing and others in decoding, yet both must report ErrorKind::Parse. For
  // example, 9223372036854775808 parses as an unsigned integer but is one above the int64 maximum,
  // and 1.0 parses as a float, which an integer field refuses even though it is whole.
  const char* cases[] = {
      R"({"number":"5"})",
      R"({"number":1.0})",
      R"({"number":1e2})",
      R"({"number":9223372036854775808})",
      R"({"small":4294967296})",
      R"({"text":5})",
      R"({"flag":"true"})",
      R"({"lines":"x"})",
      R"({"lines":[1]})",
      R"({"items":[{"count":"1"}]})",
      R"({"maybe":[]})",
      R"([])",
      R"("x")",
      "",
      R"({"text":"a"} x)",
      R"({"text":)",
      // A number no double holds, in a known member, is the wrong type wherever it sits.
      R"({"number":1e400})",
      R"({"small":-1e400})",
      R"({"text":1e400})",
      R"({"lines":[1e999]})",
      R"({"items":[{"count":1},{"count":1E+400}]})",
      // Text that is not JSON stays refused after the readings above.
      R"({"x":1e400 x})",
      R"({"x":01e400})",
      R"({"x":1e})",
      R"({"x":--1e400})",
      R"({"text":"\uD80"})",
      R"({"text":"\uD800)",
      "{\"text\":\"\\uD800\"}\n}",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    Outer out;
    auto r = Decode(input, out);
    EXPECT_FALSE(r.has_value());
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
      EXPECT_EQ(r.error().kind, ErrorKind::Parse) << r.error().message;
    }
  }
  // The 1 in the unknown member is number 0 and -1e400 is number 1, so the marker must land on the
  // second. The message can quote -1e400 because the marker holds the original text.
  Outer out;
  auto r = Decode(R"({"x":1,"number":-1e400})", out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            R"(json: cannot decode number -1e400 into field "number" of type integer)");
}

TEST(JsonDecode, NestedRecordsArraysAndOptional) {
  Outer out;
  ASSERT_TRUE(Decode(R"({"lines":["a",null,"b"],"items":[{"name":"x","count":2}],
                          "maybe":{"name":"m"}})",
                     out));
  // A null element still takes its place in the array: the item is appended empty first, and
  // decoding null then leaves it as it is.
  EXPECT_EQ(out.lines, (std::vector<std::string>{"a", "", "b"}));
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(out.items[0].count, 2);
  ASSERT_TRUE(out.maybe.has_value());
  EXPECT_EQ(out.maybe->name, "m");

  // Overflowing numbers are marked one by one: the fields around them keep their own values.
  Outer marked;
  // Counting from 0, the overflowing numbers here are 1, 3 and 7 of nine. A count that slipped by
  // one would put a marker on a neighbour such as "count":4 and fail the decode. The repeated
  // "number" key ends with its last value, 6.
  ASSERT_TRUE(Decode(R"({"items":[{"count":1,"x":1e400},{"x":[2,1e999,3],"count":4}],
                          "number":5,"y":1e400,"number":6})",
                     marked));
  ASSERT_EQ(marked.items.size(), 2u);
  EXPECT_EQ(marked.items[0].count, 1);
  EXPECT_EQ(marked.items[1].count, 4);
  EXPECT_EQ(marked.number, 6);
}

TEST(JsonDecode, FirstValueOnlyForBodies) {
  Outer out;
  EXPECT_TRUE(DecodeFirst(R"({"text":"a"} trailing garbage)", out));
  EXPECT_EQ(out.text, "a");
  // The same kind of trailing data that DecodeFirst accepts fails a whole-text decode, before the
  // record is touched.
  EXPECT_FALSE(Decode(R"({"text":"a"} {"text":"b"})", out));
  // The rewrite covers the entire text, so it also meets the number and the unclosed string after
  // the object, but parsing stops at the closing brace.
  EXPECT_TRUE(DecodeFirst(R"({"x":1e400,"text":"\uD800"} 1e400 "\uDC00 trailing)", out));
  EXPECT_EQ(out.text, "\xEF\xBF\xBD");
  EXPECT_FALSE(DecodeFirst(R"({"number":1e400} trailing)", out));
}

TEST(JsonDecode, RefusesAbsurdNesting) {
  // The depth scan gives up at the 1001st open bracket, before nlohmann is called.
  std::string deep(5000, '[');
  Outer out;
  auto r = Decode(deep, out);
  EXPECT_FALSE(r);
  if (!r) {
    EXPECT_EQ(r.error().kind, ErrorKind::Parse);
  }
}

TEST(JsonEncode, FieldOrderOmitAndEscapes) {
  Outer in;
  // The bytes E2 80 A8 are U+2028, expected back as an escape, and the lone FF is invalid UTF-8,
  // expected back as the raw bytes of U+FFFD.
  in.text = "<a & b>\xE2\x80\xA8\xff";
  // The zero count is left out of the item, whereas `small`, `flag` and the empty `lines` are
  // written because their omit rule is Never.
  in.items = {Inner{"n", 0}};
  EXPECT_EQ(
      Encode(in),
      R"({"text":"\u003ca \u0026 b\u003e\u2028)"
      "\xEF\xBF\xBD"
      R"(","number":7,"small":0,"flag":false,"lines":[],"items":[{"name":"n"}],"maybe":null})");
}

TEST(JsonEncode, IndentedForm) {
  Inner in{"x", 3};
  EXPECT_EQ(Encode(in, Indent::TwoSpaces), "{\n  \"name\": \"x\",\n  \"count\": 3\n}");
}

TEST(JsonEncode, RoundTrip) {
  Outer in;
  in.text = "héllo \"q\" \\ \n";
  in.number = -42;
  in.flag = true;
  in.lines = {"a", "b"};
  in.items = {Inner{"i", 9}};
  in.maybe = Inner{"m", 1};
  Outer out;
  ASSERT_TRUE(Decode(Encode(in), out));
  // The records define no operator==, so their encodings are compared instead.
  EXPECT_EQ(Encode(out), Encode(in));
}

}  // namespace
}  // namespace tarnwick::json
