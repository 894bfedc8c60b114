#include "escpos/code_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8.h"
#include "escpos/escpos.h"

namespace tarnwick::escpos {
namespace {

using namespace std::string_view_literals;

// Bytes 0x80..0xFF of each page as text, sixteen to a row, written independently of the tables.
constexpr std::u32string_view kPC437Text =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"sv;
constexpr std::u32string_view kPC858Text =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜø£Ø×ƒ"
    U"áíóúñÑªº¿®¬½¼¡«»"
    U"░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"
    U"└┴┬├─┼ãÃ╚╔╩╦╠═╬¤"
    U"ðÐÊËÈ€ÍÎÏ┘┌█▄¦Ì▀"
    U"ÓßÔÒõÕµþÞÚÛÙýÝ¯´"
    U"\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0"sv;
constexpr std::u32string_view kWPC1252Text =
    U"€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F"
    U"\u0090‘’“”•–—˜™š›œ\u009DžŸ"
    U"\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯"
    U"°±²³´µ¶·¸¹º»¼½¾¿"
    U"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ"
    U"ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß"
    U"àáâãäåæçèéêëìíîï"
    U"ðñòóôõö÷øùúûüýþÿ"sv;

struct PageCase {
  const char* name;  // the job's code page name; empty when no name selects the page
  CodePage page;
  std::u32string_view upper;
};

constexpr PageCase kPages[] = {
    {"", CodePage::PC437, kPC437Text},
    {"cp858", CodePage::PC858, kPC858Text},
    {"cp1252", CodePage::WPC1252, kWPC1252Text},
};

TEST(CodePages, EveryUpperByteHasItsCharacter) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(static_cast<int>(c.page));
    ASSERT_EQ(c.upper.size(), 128u);
    for (std::size_t i = 0; i < 128; ++i) {
      SCOPED_TRACE(i + 0x80);
      EXPECT_EQ(UpperHalf(c.page)[i], c.upper[i]);
      EXPECT_EQ(static_cast<unsigned char>(EncodeChar(c.page, c.upper[i])), i + 0x80);
    }
  }
}

TEST(CodePages, AsciiPassesAndMissingCharactersBecomeQuestionMarks) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(static_cast<int>(c.page));
    for (char32_t a = 0; a < 0x80; ++a) EXPECT_EQ(EncodeChar(c.page, a), static_cast<char>(a));
    for (char32_t missing : {U'\u4E2D', U'\u0100', U'\uFFFD', U'\U0001F600'}) {
      EXPECT_EQ(EncodeChar(c.page, missing), '?');
    }
  }
  EXPECT_EQ(EncodeChar(CodePage::PC437, U'€'), '?');  // 437 has no euro sign
  EXPECT_EQ(EncodeChar(CodePage::PC858, U'ı'), '?');  // 858 gave the dotless i's place to it
}

// A ticket line holding every upper character of the page prints as the bytes 0x80..0xFF.
TEST(CodePages, TicketLinesAreEncodedToTheSelectedPage) {
  for (const PageCase& c : kPages) {
    if (std::string_view(c.name).empty()) continue;
    SCOPED_TRACE(c.name);
    std::string line;
    std::string bytes;
    for (std::size_t i = 0; i < 128; ++i) {
      utf8::Append(line, c.upper[i]);
      bytes += static_cast<char>(0x80 + i);
    }
    const std::string got = DecodeOrBuild("", {line}, c.name);
    ASSERT_EQ(got.size(), 2 + 3 + 129 + 3 + 4);
    EXPECT_EQ(got.substr(5, 129), bytes + "\n");
  }
}

}  // namespace
}  // namespace tarnwick::escpos
