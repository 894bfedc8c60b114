#include "escpos/escpos.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "escpos/raster.h"
#include "escpos/text_picture.h"
#include "testing/pattern.h"

namespace tarnwick::escpos {
namespace {

using namespace std::string_view_literals;

// Golden tickets are written as commented byte pieces, independent of the builder's constants.
std::string Bytes(std::initializer_list<std::string_view> pieces) {
  // The pieces have to be string views made with the sv suffix, because commands such as ESC E 0
  // end in a zero byte and a plain C string would stop before it. Separate pieces also end a hex
  // escape: written as one literal, "\x40" followed by "A" would be read as the single escape
  // \x40A.
  std::string out;
  for (auto p : pieces) out += p;
  return out;
}

// Turns control bytes into readable text for failure messages, so 0xd5 becomes "d5 ". The loop
// variable is unsigned because a negative char would give a negative index into kHex.
std::string Hexdump(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
    out += ' ';
  }
  return out;
}

TEST(DecodeOrBuild, Tickets) {
  const std::vector<std::string> two = {"Order #1001", "2x Latte"};
  struct Case {
    const char* name;
    std::string_view payload;
    std::vector<std::string> lines;
    std::string_view codepage;
    std::string want;
  } cases[] = {
      {"valid payload wins over lines and code page", "G0BIaQodVkIA", two, "cp858",
       Bytes({"\x1b\x40"sv,             // ESC @
              "Hi\n"sv,                 // text, LF
              "\x1d\x56\x42\x00"sv})},  // GS V 66 0
      {"payload trimmed, line breaks inside skipped",
       " \tG0BI\r\naQ==\n ",
       {},
       "",
       Bytes({"\x1b\x40"sv, "Hi"sv})},
      {"invalid payload: built from lines with code page", "not base64!", two, "cp858",
       Bytes({"\x1b\x40"sv,             // ESC @
              "\x1b\x74\x13"sv,         // ESC t 19
              "Order #1001\n"sv,        // line 1, LF
              "2x Latte\n"sv,           // line 2, LF
              "\n\n\n"sv,               // three LF
              "\x1d\x56\x42\x00"sv})},  // GS V 66 0
      {"unpadded Base64 is invalid", "G0BIaQ", two, "",
       Bytes({"\x1b\x40"sv, "Order #1001\n"sv, "2x Latte\n"sv, "\n\n\n"sv, "\x1d\x56\x42\x00"sv})},
      {"URL-safe alphabet is invalid", "-_-_", {}, "", Bytes({"\x1b\x40\n\n\n\x1d\x56\x42\x00"sv})},
      {"empty everything: 9 bytes",
       "",
       {},
       "",
       Bytes({"\x1b\x40"sv,             // ESC @
              "\n\n\n"sv,               // three LF
              "\x1d\x56\x42\x00"sv})},  // GS V 66 0
      {"blank payload, cp1252: 12 bytes",
       "  \r\n ",
       {},
       "cp1252",
       Bytes({"\x1b\x40"sv,             // ESC @
              "\x1b\x74\x10"sv,         // ESC t 16
              "\n\n\n"sv,               // three LF
              "\x1d\x56\x42\x00"sv})},  // GS V 66 0
      {"code page trimmed and case-folded",
       "",
       {},
       " CP858 ",
       Bytes({"\x1b\x40"sv, "\x1b\x74\x13"sv, "\n\n\n"sv, "\x1d\x56\x42\x00"sv})},
      {"cp437 selects nothing",
       "",
       {},
       "cp437",
       Bytes({"\x1b\x40"sv, "\n\n\n"sv, "\x1d\x56\x42\x00"sv})},
      {"marker inside a line cuts and prints nothing of it",
       "",
       {"A", "--- [--- CUT ---] ---", "B"},
       "",
       Bytes({"\x1b\x40"sv,                   // ESC @
              "A\n"sv,                        // line 1, LF
              "\n\n\n\x1d\x56\x42\x00"sv,     // three LF, GS V 66 0 for the marker
              "B\n"sv,                        // line 3, LF
              "\n\n\n\x1d\x56\x42\x00"sv})},  // three LF, GS V 66 0 at the end
      {"marker as last line: one cut, no blank stub",
       "",
       {"A", "[--- CUT ---]"},
       "",
       Bytes({"\x1b\x40"sv, "A\n"sv, "\n\n\n\x1d\x56\x42\x00"sv})},
      {"marker inside the last line cuts once too",
       "",
       {"A", "-- [--- CUT ---] --"},
       "cp858",
       Bytes({"\x1b\x40"sv, "\x1b\x74\x13"sv, "A\n"sv, "\n\n\n\x1d\x56\x42\x00"sv})},
      {"accented text is sent as UTF-8",
       "",
       {"Café"},
       "",
       Bytes({"\x1b\x40"sv, "Caf\xc3\xa9\n"sv, "\n\n\n"sv, "\x1d\x56\x42\x00"sv})},
      {"a page the agent does not select keeps UTF-8",
       "",
       {"Caf\xc3\xa9 \xe2\x82\xac"},
       "cp437",
       Bytes({"\x1b\x40"sv, "Caf\xc3\xa9 \xe2\x82\xac\n"sv, "\n\n\n"sv, "\x1d\x56\x42\x00"sv})},
      {"cp858 encodes each line to PC858",
       "",
       {"Caf\xc3\xa9 2,50 \xe2\x82\xac", "[--- CUT ---]", "Gr\xc3\xbc\xc3\x9f"},
       "cp858",
       Bytes({"\x1b\x40"sv,                   // ESC @
              "\x1b\x74\x13"sv,               // ESC t 19
              "Caf\x82 2,50 \xd5\n"sv,        // é = 82, € = D5
              "\n\n\n\x1d\x56\x42\x00"sv,     // the marker's cut
              "Gr\x81\xe1\n"sv,               // ü = 81, ß = E1
              "\n\n\n\x1d\x56\x42\x00"sv})},  // three LF, GS V 66 0
      {"cp1252 encodes each line to Windows-1252",
       "",
       {"Caf\xc3\xa9 2,50 \xe2\x82\xac"},
       " CP1252 ",
       Bytes({"\x1b\x40"sv,                   // ESC @
              "\x1b\x74\x10"sv,               // ESC t 16
              "Caf\xe9 2,50 \x80\n"sv,        // é = E9, € = 80
              "\n\n\n\x1d\x56\x42\x00"sv})},  // three LF, GS V 66 0
      {"broken UTF-8 becomes ?",
       "",
       {"\xc3 \xff\xfe \xed\xa0\x80 end"},
       "cp858",
       Bytes({"\x1b\x40"sv,                   // ESC @
              "\x1b\x74\x13"sv,               // ESC t 19
              "? ?? ??? end\n"sv,             // one ? per invalid byte
              "\n\n\n\x1d\x56\x42\x00"sv})},  // three LF, GS V 66 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = DecodeOrBuild(c.payload, c.lines, c.codepage);
    EXPECT_EQ(Hexdump(got), Hexdump(c.want));
  }
  EXPECT_EQ(DecodeOrBuild("", {}, "").size(), 9u);
  EXPECT_EQ(DecodeOrBuild("", {}, "cp858").size(), 12u);
}

TEST(DecodeOrBuild, LinesThePageLacksPrintAsPictures) {
  // "中文" has no place in PC858: it is drawn in printer cells (two wide characters, 48 dots,
  // 6 bytes a row, one line pitch tall) between lines that still go out as text.
  const std::vector<std::string> lines = {"Total 5 \xe2\x82\xac", "\xe4\xb8\xad\xe6\x96\x87",
                                          "end"};
  const std::string got = DecodeOrBuild("", lines, "cp858");
  const std::string picture = RasterBands(DrawTextLine(lines[1], kDots80mm, NoFonts()));
  EXPECT_EQ(Hexdump(picture.substr(0, 8)), "1d 76 30 00 06 00 1e 00 ");
  EXPECT_EQ(Hexdump(got), Hexdump(Bytes({"\x1b\x40\x1b\x74\x13"sv, "Total 5 \xd5\n"sv, picture,
                                         "end\n"sv, "\n\n\n\x1d\x56\x42\x00"sv})));
  EXPECT_EQ(got.find('?'), std::string::npos);
  // Without a code page the text goes out as received.
  EXPECT_EQ(DecodeOrBuild("", {lines[1]}, ""),
            Bytes({"\x1b\x40"sv, lines[1], "\n\n\n\n\x1d\x56\x42\x00"sv}));
}

TEST(DecodeOrBuild, WhatPrintsSomething) {
  EXPECT_TRUE(LinesPrintSomething({"", "Order 7"}));
  EXPECT_FALSE(LinesPrintSomething({}));
  EXPECT_FALSE(LinesPrintSomething({"", "  \r\n", "[--- CUT ---]"}));
  EXPECT_EQ(DecodePayload("G0A="), std::string("\x1b\x40"));
  EXPECT_EQ(DecodePayload(" "), std::nullopt);
  EXPECT_EQ(DecodePayload("G0B"), std::nullopt);
}

// The order of the commands matters because printer modes stay on until changed. Double size ends
// before the second heading line, which is still bold, and left alignment returns before the first
// rule. The target, UID and time must match the arguments in GoldenBytes.
const std::string kTestTicket = Bytes({
    "\x1b\x40"sv,                                      // ESC @
    "\x1b\x74\x13"sv,                                  // ESC t 19
    "\x1b\x61\x01"sv,                                  // ESC a 1
    "\x1b\x45\x01"sv,                                  // ESC E 1
    "\x1d\x21\x11"sv,                                  // GS ! 0x11
    "TARNWICK AGENT\n"sv,                              //
    "\x1d\x21\x00"sv,                                  // GS ! 0
    "LOCAL HARDWARE TEST OK\n"sv,                      //
    "\x1b\x45\x00"sv,                                  // ESC E 0
    "\x1b\x61\x00"sv,                                  // ESC a 0
    "==========================================\n"sv,  // 42 "="
    "Target : TCP 192.168.1.50:9100\n"sv,              //
    "UID    : dev-7f3a\n"sv,                           //
    "Time   : 2026-12-20 07:05:09\n"sv,                //
    "------------------------------------------\n"sv,  // 42 "-"
    "If you can read this receipt cleanly,\n"sv,       //
    "your thermal printer connection is ready\n"sv,    //
    "for hands-free WooCommerce auto-printing!\n"sv,   //
    "==========================================\n"sv,  // 42 "="
    "\x1b\x61\x01"sv,                                  // ESC a 1
    "https://tarnwick.app\n\n\n\n"sv,                  // web address, four LF
    "\x1d\x56\x42\x00"sv,                              // GS V 66 0
});

// Passing the time in keeps the result the same on every run.
TEST(LocalTestTicket, GoldenBytes) {
  EXPECT_EQ(BuildLocalTestTicket("TCP 192.168.1.50:9100", "dev-7f3a", "2026-12-20 07:05:09"),
            kTestTicket);
}

TEST(LocalTestTicket, StampsTheCurrentLocalTime) {
  const std::string got = BuildLocalTestTicket("TCP 192.168.1.50:9100", "dev-7f3a");
  const auto m = testing::FirstMatch(got, "Time   : (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(got, BuildLocalTestTicket("TCP 192.168.1.50:9100", "dev-7f3a", m[1]));
}

}  // namespace
}  // namespace tarnwick::escpos
