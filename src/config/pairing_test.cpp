/*
 * Checks pairing-code parsing from the outside: codes are built by encoding JSON, parsed, and
 * compared with a whole payload or with an error message. Accepted forms vary both the wrapping
 * and the JSON, and rejected ones stop at a chosen stage. The Base64 fallback is also tested by
 * itself, with inputs short enough to work out by hand.
 */
#include "config/pairing.h"

#include <gtest/gtest.h>

#include "base/base64.h"

namespace tarnwick::config {
namespace {

using base64::Alphabet;
using base64::Padding;

std::string B64(std::string_view json, Alphabet a = Alphabet::Standard,
                Padding p = Padding::Required) {
  return base64::Encode(json, a, p);
}

// The payload's bytes encode to "+" / "/" in the standard alphabet, so the URL-safe form differs.
constexpr std::string_view kJSON =
    R"({"v":1,"url":"https://shop.example","token":"tok?>>","name":"Front"})";

TEST(ParsePairingCode, AcceptedForms) {
  const PairingPayload kFront{1, "https://shop.example", "tok?>>", "Front"};
  struct Case {
    const char* name;
    std::string code;
    PairingPayload want;
  };
  const Case kCases[] = {
      {"prefix and standard padded", "TKPAIR:" + B64(kJSON), kFront},
      {"no prefix", B64(kJSON), kFront},
      {"lower-case prefix", "tkpair:" + B64(kJSON), kFront},
      {"mixed-case prefix and blanks after it", "  TkPaIr:  \t" + B64(kJSON) + "\n", kFront},
      {"standard without padding", B64(kJSON, Alphabet::Standard, Padding::None), kFront},
      {"URL-safe padded", B64(kJSON, Alphabet::URLSafe, Padding::Required), kFront},
      {"URL-safe without padding", "TKPAIR:" + B64(kJSON, Alphabet::URLSafe, Padding::None),
       kFront},
      {"line breaks inside",
       [] {
         std::string s = B64(kJSON);
         // The later position is filled first, so that 20 and 8 both count from the unbroken text.
         s.insert(20, "\r\n");
         s.insert(8, "\n");
         return s;
       }(),
       kFront},
      {"url trailing slashes and blanks trimmed",
       B64(R"({"v":2,"url":" http://shop.example// ","token":" t ","name":"  N "})"),
       {2, "http://shop.example", "t", "N"}},
      {"no name, no version", B64(R"({"url":"https://s","token":"t"})"), {0, "https://s", "t", ""}},
      {"key case and unknown keys",
       B64(R"({"URL":"https://s","Token":"t","extra":{"a":1}})"),
       {0, "https://s", "t", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto got = ParsePairingCode(c.code);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ParsePairingCode, RejectedForms) {
  struct Case {
    const char* name;
    std::string code;
    std::string want;  // whole message, or a prefix when it ends in ": "
  };
  // An empty remainder is valid Base64 for zero bytes, so a bare prefix gets past decoding and is
  // refused as JSON. In the last case both fields are bad and the URL is reported, because it is
  // checked before the token.
  const Case kCases[] = {
      {"empty", "", "pairing code is empty"},
      {"blanks only", " \t\n ", "pairing code is empty"},
      {"not base64", "TKPAIR:%%%",
       "invalid pairing code format: illegal base64 data at input byte 0"},
      {"prefix alone", "TKPAIR:", "invalid pairing code JSON: "},
      {"prefix and blanks", "tkpair:   ", "invalid pairing code JSON: "},
      {"not JSON", B64("hello"), "invalid pairing code JSON: "},
      {"JSON array", B64("[1]"), "invalid pairing code JSON: "},
      {"quoted version", B64(R"({"v":"1","url":"https://s","token":"t"})"),
       "invalid pairing code JSON: "},
      {"scheme in capitals", B64(R"({"url":"HTTPS://s","token":"t"})"),
       "pairing code is missing a valid http(s) store URL"},
      {"other scheme", B64(R"({"url":"ftp://s","token":"t"})"),
       "pairing code is missing a valid http(s) store URL"},
      {"no url", B64(R"({"token":"t"})"), "pairing code is missing a valid http(s) store URL"},
      {"blank token", B64(R"({"url":"https://s","token":"   "})"),
       "pairing code is missing printer token"},
      {"both bad: url wins", B64(R"({"url":"s","token":""})"),
       "pairing code is missing a valid http(s) store URL"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto got = ParsePairingCode(c.code);
    ASSERT_FALSE(got);
    // A want ending in ": " goes on with the JSON decoder's own reason, which isn't spelled out
    // here; the others must match in full.
    if (c.want.ends_with(": ")) {
      EXPECT_TRUE(got.error().message.starts_with(c.want)) << got.error().message;
      EXPECT_GT(got.error().message.size(), c.want.size()) << "carries the decoder's reason";
    } else {
      EXPECT_EQ(got.error().message, c.want);
    }
  }
}

TEST(DecodeBase64Flexible, FirstVariantThatFitsAndLastError) {
  // The digits are 62, 63 and 60, or 111110 111111 111100 in bits: the first sixteen give fb ff
  // and two are spare.
  EXPECT_EQ(DecodeBase64Flexible(" +/8= "), std::string("\xfb\xff", 2));
  // The same bits in the other alphabet and without "=", so the first three variants fail and the
  // fourth decodes it.
  EXPECT_EQ(DecodeBase64Flexible("-_8"), std::string("\xfb\xff", 2));
  EXPECT_EQ(DecodeBase64Flexible(""), std::string());
  // The standard alphabet stops at "_", byte 3, and the URL-safe one at "+", byte 2, so byte 2 in
  // the message shows that the last attempt's error is returned.
  auto bad = DecodeBase64Flexible("ab+_");  // mixes the two alphabets
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "illegal base64 data at input byte 2");
}

}  // namespace
}  // namespace tarnwick::config
