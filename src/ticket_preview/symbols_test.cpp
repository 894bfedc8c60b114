// QR codes and barcodes on the rendered receipt, read back from its PNG file by zbar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ticket_preview/barcode_symbol.h"
#include "ticket_preview/preview_testing.h"
#include "ticket_preview/ticket_preview.h"
#include "ticket_preview/zbar_testing.h"

namespace tarnwick::ticket_preview {
namespace {

using testing::Bytes;

const BoxFonts kBoxes;

// Each row gives the bytes after the barcode header and the text they stand for. In set C a byte
// is a pair of digits, so 12, 34, 5 reads "123405", with a zero put before the 5. A shift ({S)
// holds for one character, a doubled brace in set B is one brace, and {1 and {4 add no text.
TEST(PreviewSymbolsTest, Code128DataInThePrinterForm) {
  const struct Case {
    const char* name;
    std::string escpos;
    // Empty when the data must be refused, which is not the same as an empty text.
    std::optional<std::string> plain;
  } kCases[] = {
      {"code set B", "{BTK-1024", "TK-1024"},
      {"code set C pairs", Bytes({'{', 'C', 12, 34, 5}), "123405"},
      {"code set A controls", Bytes({'{', 'A', 'A', 0x09, 'Z'}), "A\tZ"},
      {"B then C", Bytes({'{', 'B', 'N', 'o', '{', 'C', 99}), "No99"},
      {"brace in B", "{Ba{{b", "a{b"},
      {"shift from A to B", Bytes({'{', 'A', 'X', '{', 'S', 'x'}), "Xx"},
      {"function characters left out", "{B{1AB{4", "AB"},
      {"no code set", "TK-1024", std::nullopt},
      {"lower case in A", "{Aabc", std::nullopt},
      {"control in B", Bytes({'{', 'B', 0x01}), std::nullopt},
      {"pair over 99 in C", Bytes({'{', 'C', 100}), std::nullopt},
      {"brace in C", "{C{{", std::nullopt},
      {"unknown selector", "{BA{X", std::nullopt},
      {"dangling brace", "{BA{", std::nullopt},
      {"only a selector", "{B", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Code128Data(c.escpos), c.plain);
  }
}

// The tickets hold no line feed, so the roll's height is exactly that of the barcode and its text.
// The last case is too wide: 10 characters plus start and stop make 12 * 13 - 1 = 155 modules, 930
// dots at 6 a module on 384-dot paper. Only the single row of a blank roll is left.
TEST(PreviewSymbolsTest, BarcodeSizeAndHRI) {
  const std::string code = testing::BarcodeCommand(69, "TK42");
  // Settings go in front of the barcode because they apply to what is printed after them.
  auto render = [&](const std::string& settings) {
    return RenderTicket(settings + code, 576, kBoxes);
  };
  // Default height 162; GS h sets it; GS H adds a text line (24 + 4 dots) above, below or both.
  EXPECT_EQ(render("").height, 162);
  EXPECT_EQ(render(Bytes({0x1D, 'h', 50})).height, 50);
  EXPECT_EQ(render(Bytes({0x1D, 'h', 50, 0x1D, 'H', 1})).height, 50 + 28);
  // The position is accepted as the character '2' as well as the number 2.
  EXPECT_EQ(render(Bytes({0x1D, 'h', 50, 0x1D, 'H', '2'})).height, 50 + 28);
  EXPECT_EQ(render(Bytes({0x1D, 'h', 50, 0x1D, 'H', 3})).height, 50 + 56);
  // GS f 1 picks the smaller font for the text: 17 + 4 dots instead of 24 + 4.
  EXPECT_EQ(render(Bytes({0x1D, 'h', 50, 0x1D, 'H', 2, 0x1D, 'f', 1})).height, 50 + 21);
  // GS w scales every bar: the symbol's width doubles from 2 to 4 dots a module.
  auto width = [](const MonoBitmap& roll) {
    // Row 0 is enough since no text is printed above the bars here. A roll without ink gives a
    // negative width, which cannot match the expected 154.
    int left = roll.width, right = -1;
    for (int x = 0; x < roll.width; ++x) {
      if (roll.At(x, 0)) {
        left = std::min(left, x);
        right = x;
      }
    }
    return right - left + 1;
  };
  const int narrow = width(render(Bytes({0x1D, 'w', 2})));
  EXPECT_EQ(width(render(Bytes({0x1D, 'w', 4}))), 2 * narrow);
  // Code 39 of "TK42" with start and stop is 6 characters of 13 modules (zint draws wide bars
  // twice as wide as narrow ones) less the last gap.
  EXPECT_EQ(narrow, 2 * (6 * 13 - 1));
  // Centred like text.
  const MonoBitmap centred = render(Bytes({0x1B, 'a', 1, 0x1D, 'w', 2}));
  int first = 0;
  while (!centred.At(first, 0)) ++first;
  // The bars are 154 dots wide, so 211 white dots come before the first one.
  EXPECT_EQ(first, (576 - narrow) / 2);
  // Wider than the paper: not printed.
  EXPECT_EQ(
      RenderTicket(Bytes({0x1D, 'w', 6}) + testing::BarcodeCommand(69, "ABCDEFGHIJ"), 384, kBoxes)
          .height,
      1);
}

#ifdef TARNWICK_HAVE_ZBAR

using namespace zbar;  // the C API, declared in a namespace when included from C++
using Symbol = tarnwick::testing::ZbarSymbol;

// Reads the finished file rather than the picture in memory, so a mistake in the PNG's polarity or
// row packing would show up as well.
std::vector<Symbol> Scan(const std::string& png) {
  return tarnwick::testing::ScanSymbols(testing::DecodePNG(png));
}

std::string Png(const std::string& escpos, int dots = kDots80mm) {
  auto png = RenderTicketPNG(escpos, dots, kBoxes);
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded and
  // an empty string goes back.
  EXPECT_TRUE(png.has_value());
  return png.value_or("");
}

TEST(PreviewSymbolsTest, QRCodesReadBackByteForByte) {
  std::string binary;
  // Every byte value, zero included, so data cut at a zero byte or changed by a character set
  // conversion would not compare equal.
  for (int b = 0; b < 256; ++b) binary.push_back(static_cast<char>(b));
  const struct Case {
    const char* name;
    std::string data;
    int module;
    // Sent as the printer's digit character: '0' to '3' for L, M, Q and H.
    char level;
  } kCases[] = {
      {"URL, size 6, level M", "https://shop.example.com/order/1024?key=wc_order_AbC123", 6, '1'},
      {"order number, size 3, level L", "TK-1024", 3, '0'},
      {"UTF-8, size 4, level Q", "订单 #1024 — Grüße, café", 4, '2'},
      {"every byte, size 2, level H", binary, 2, '3'},
      {"long text, size 2", std::string(500, 'x') + "end", 2, '0'},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int dots : {kDots80mm, kDots58mm}) {
      const std::string ticket = Bytes({0x1B, '@', 0x1B, 'a', 1}) + "Scan me\n" +
                                 testing::QRCommands(c.data, c.module, c.level) + "\n";
      // The whole list is compared, so a second symbol misread from the text fails the test too.
      EXPECT_EQ(Scan(Png(ticket, dots)), (std::vector<Symbol>{{ZBAR_QRCODE, c.data}}));
    }
  }
  // The module size sets the symbol's side: 21 modules for a short text at version 1.
  EXPECT_EQ(RenderTicket(testing::QRCommands("1", 5, '0'), 576, kBoxes).height, 21 * 5);
}

// Form A commands end at a zero byte, while BarcodeCommand sends a length instead. The expected
// text is what a scanner reports: the Code 39 stars are start and stop marks and drop out, and the
// 12 EAN digits gain their check digit (weighted sum 89, so 1).
TEST(PreviewSymbolsTest, BarcodesReadBack) {
  const struct Case {
    const char* name;
    std::string command;
    Symbol want;
  } kCases[] = {
      {"CODE39 (form A)", Bytes({0x1D, 'k', 4}) + "TK-42" + Bytes({0}), {ZBAR_CODE39, "TK-42"}},
      {"CODE39 with its stars", testing::BarcodeCommand(69, "*ORDER 7*"), {ZBAR_CODE39, "ORDER 7"}},
      {"EAN13 from 12 digits",
       testing::BarcodeCommand(67, "400638133393"),
       {ZBAR_EAN13, "4006381333931"}},
      {"EAN13 with its check digit (form A)",
       Bytes({0x1D, 'k', 2}) + "5012345678900" + Bytes({0}),
       {ZBAR_EAN13, "5012345678900"}},
      {"CODE128 code set B",
       testing::BarcodeCommand(73, "{BTK-1024-7781"),
       {ZBAR_CODE128, "TK-1024-7781"}},
      {"CODE128 code set C",
       testing::BarcodeCommand(73, Bytes({'{', 'C', 20, 26, 12, 20})),
       {ZBAR_CODE128, "20261220"}},
      {"CODE128 mixed sets",
       testing::BarcodeCommand(73, Bytes({'{', 'B', 'N', 'o', '.', '{', 'C', 10, 24})),
       {ZBAR_CODE128, "No.1024"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Once with the printer's defaults, then 60 dots high with narrow bars, centred, and with text
    // below that must not disturb the scan.
    for (const std::string& settings :
         {std::string(), Bytes({0x1D, 'h', 60, 0x1D, 'w', 2, 0x1D, 'H', 2, 0x1B, 'a', 1})}) {
      EXPECT_EQ(Scan(Png(settings + c.command + "\n")), std::vector<Symbol>{c.want});
    }
  }
}

TEST(PreviewSymbolsTest, TypicalReceiptReadsBack) {
  const std::vector<Symbol> found = Scan(Png(testing::TypicalReceipt()));
  // Two in total, together with the two lookups below, means the logo and the item lines were not
  // read as symbols; the order zbar reports them in does not matter.
  EXPECT_EQ(found.size(), 2u);
  EXPECT_NE(
      std::find(found.begin(), found.end(),
                Symbol{ZBAR_QRCODE, "https://shop.example.com/order/1024?key=wc_order_AbC123"}),
      found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), Symbol{ZBAR_CODE128, "TK-1024-7781"}),
            found.end());
}

#else

// Stands in for the scanning tests when zbar is absent. A developer's machine skips it, but with
// CI set to "true" it fails, so that lost coverage there does not go unnoticed.
TEST(PreviewSymbolsTest, QRCodesReadBackByteForByte) {
  if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
    FAIL() << "zbar is missing";
  GTEST_SKIP() << "zbar.h not installed";
}

#endif

}  // namespace
}  // namespace tarnwick::ticket_preview
