/*
 * Exercises the codec from three sides: fixed vectors per variant, malformed inputs that must fail
 * with a Parse error, and round trips through Encode and Decode.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace tarnwick::base64 {
namespace {

// "-_-_" and "+/+/" stand for the same three bytes in the two alphabets. The wrapped input has
// line breaks both between groups and after the padding.
TEST(Base64, DecodesEachVariant) {
  struct Case {
    std::string_view in;
    Alphabet alphabet;
    Padding padding;
    std::string_view want;
  } cases[] = {
      {"", Alphabet::Standard, Padding::Required, ""},
      {"QQ==", Alphabet::Standard, Padding::Required, "A"},
      {"QUI=", Alphabet::Standard, Padding::Required, "AB"},
      {"QUJD", Alphabet::Standard, Padding::Required, "ABC"},
      {"QUJD\r\nRA==\n", Alphabet::Standard, Padding::Required, "ABCD"},
      {"QQ", Alphabet::Standard, Padding::None, "A"},
      {"-_-_", Alphabet::URLSafe, Padding::None, "\xfb\xff\xbf"},
      {"+/+/", Alphabet::Standard, Padding::Required, "\xfb\xff\xbf"},
  };
  for (const auto& c : cases) {
    auto got = Decode(c.in, c.alphabet, c.padding);
    // The message is streamed only when the assertion fails, so error() is not called on a good
    // result.
    ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

// The inputs cover padding that is missing, forbidden or too long, a lone sextet, characters of
// the other alphabet, data after padding, and a space, which is not skipped as line breaks are.
TEST(Base64, RejectsMalformed) {
  struct Case {
    std::string_view in;
    Alphabet alphabet;
    Padding padding;
  } cases[] = {
      {"QQ", Alphabet::Standard, Padding::Required},
      {"QQ==", Alphabet::Standard, Padding::None},
      {"Q", Alphabet::Standard, Padding::None},
      {"-_-_", Alphabet::Standard, Padding::None},
      {"+/+/", Alphabet::URLSafe, Padding::Required},
      {"QQ===", Alphabet::Standard, Padding::Required},
      {"QQ==QQ==", Alphabet::Standard, Padding::Required},
      {"Q Q==", Alphabet::Standard, Padding::Required},
  };
  for (const auto& c : cases) {
    auto got = Decode(c.in, c.alphabet, c.padding);
    EXPECT_FALSE(got.has_value()) << c.in;
    if (!got) {
      EXPECT_TRUE(got.error().message.starts_with("illegal base64 data at input byte ")) << c.in;
      EXPECT_EQ(got.error().kind, ErrorKind::Parse) << c.in;
    }
  }
}

TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  // The check runs before the byte is added, so lengths 0 to 39 are covered, with every remainder
  // modulo 3.
  for (int n = 0; n < 40; ++n) {
    for (auto alphabet : {Alphabet::Standard, Alphabet::URLSafe})
      for (auto padding : {Padding::Required, Padding::None}) {
        auto back = Decode(Encode(bytes, alphabet, padding), alphabet, padding);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, bytes);
      }
    // The cast keeps the low 8 bits: the values start at 250, then 287 becomes 31, so high and low
    // bytes are mixed.
    bytes.push_back(static_cast<char>(n * 37 + 250));
  }
}

}  // namespace
}  // namespace tarnwick::base64
