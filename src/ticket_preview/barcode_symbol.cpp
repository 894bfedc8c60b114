/*
 * Turns barcode data into a one-bit picture of its bars with zint, and unpacks CODE128 data from
 * the printer's form. RenderBarcode checks the data, charges the budget, encodes, and goes on to
 * draw only a symbol that fits the room; zint's picture is then cut to its dark part. Code128Data
 * is a separate step for the caller to run first, because RenderBarcode hands CODE128 data to zint
 * as it stands. Both return nothing for data they refuse.
 */
#include "ticket_preview/barcode_symbol.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace tarnwick::ticket_preview {
namespace {

// The longest data the printer takes in one barcode command.
constexpr std::size_t kMaxBarcodeData = 255;

// zint's encoding is cheap (a few microseconds); its drawing writes three bytes a dot, which are
// then read back for the dark part.
constexpr std::int64_t kEncodeWork = 5'000;
constexpr std::int64_t kEncodeWorkPerByte = 50;
constexpr std::int64_t kDrawWorkPerDot = 4;
constexpr std::int64_t kZintBytesPerDot = 3;

int ZintSymbology(BarcodeType type) {
  switch (type) {
    case BarcodeType::UPCA:
      return BARCODE_UPCA;
    case BarcodeType::UPCE:
      return BARCODE_UPCE;
    // Both types map to one zint symbology, which goes by the number of digits, so LengthFits has
    // to tell them apart beforehand.
    case BarcodeType::EAN13:
    case BarcodeType::EAN8:
      return BARCODE_EANX;
    case BarcodeType::Code39:
      return BARCODE_CODE39;
    case BarcodeType::ITF:
      return BARCODE_C25INTER;
    case BarcodeType::Codabar:
      return BARCODE_CODABAR;
    case BarcodeType::Code93:
      return BARCODE_CODE93;
    case BarcodeType::Code128:
      return BARCODE_CODE128;
  }
  return BARCODE_CODE128;
}

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The printer's length rules where zint would take other forms (EAN's add-ons, for one).
bool LengthFits(BarcodeType type, std::string_view data) {
  switch (type) {
    case BarcodeType::EAN13:
      // The shorter length is the number without its check digit.
      return AllDigits(data) && (data.size() == 12 || data.size() == 13);
    case BarcodeType::EAN8:
      return AllDigits(data) && (data.size() == 7 || data.size() == 8);
    case BarcodeType::UPCA:
      return AllDigits(data) && (data.size() == 11 || data.size() == 12);
    case BarcodeType::UPCE:
      return AllDigits(data) && data.size() >= 6 && data.size() <= 12;
    default:
      return true;
  }
}

using SymbolPtr = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

// zint's picture of the bars (RGB) cut to the dark dots' bounding box.
MonoBitmap DarkPart(const zint_symbol& symbol) {
  const int w = symbol.bitmap_width, h = symbol.bitmap_height;
  // Pixels are three bytes each with no padding between rows. One channel is enough to test, as
  // zint draws black on white unless told otherwise.
  auto dark = [&](int x, int y) {
    return symbol.bitmap[(static_cast<std::size_t>(y) * w + x) * 3] < 128;
  };
  // The box starts inside out, so the first dark dot sets all four edges; x1 still at -1
  // afterwards means there was none.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!dark(x, y)) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  MonoBitmap bars(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (dark(x, y)) bars.Set(x - x0, y - y0);
    }
  }
  return bars;
}

}  // namespace

std::optional<Barcode> RenderBarcode(BarcodeType type, std::string_view data, int module_dots,
                                     int height_dots, int room, PreviewBudget& budget) {
  if (type == BarcodeType::Code39) {
    // The printer takes the start and stop characters in the data; zint adds its own.
    if (data.starts_with('*')) data.remove_prefix(1);
    // For a lone "*" the line above has already emptied the data, so nothing is stripped here and
    // the check below refuses it.
    if (data.ends_with('*')) data.remove_suffix(1);
  }
  if (data.empty() || data.size() > kMaxBarcodeData || module_dots < 1 || height_dots < 1 ||
      !LengthFits(type, data)) {
    return std::nullopt;
  }
  // Charged before zint runs, so data that zint then refuses costs the same: 13 digits take 5,000
  // + 13 x 50 = 5,650 units.
  if (!budget.Take(kEncodeWork + kEncodeWorkPerByte * static_cast<std::int64_t>(data.size())))
    return std::nullopt;
  SymbolPtr symbol(ZBarcode_Create(), &ZBarcode_Delete);
  if (!symbol) return std::nullopt;
  symbol->symbology = ZintSymbology(type);
  symbol->input_mode = DATA_MODE;
  symbol->show_hrt = 0;
  symbol->guard_descent = 0;  // every bar the same height, as the printer draws them
  // zint's raster X-dimension is 2 pixels at scale 1; its height counts X-dimensions.
  symbol->scale = static_cast<float>(module_dots) / 2.0f;
  // With module_dots 3 and height_dots 162, scale 1.5 makes a module 3 pixels wide, and a height
  // of 54 modules comes back to 162 pixels.
  symbol->height = static_cast<float>(height_dots) / static_cast<float>(module_dots);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // zint's warnings rank below ZINT_ERROR, so a symbol encoded with a warning is still used.
  if (ZBarcode_Encode(symbol.get(), bytes, static_cast<int>(data.size())) >= ZINT_ERROR)
    return std::nullopt;
  Barcode barcode{.bars = {},
                  .text = reinterpret_cast<const char*>(symbol->text),
                  .width = symbol->width * module_dots};
  // The bars span every module but perhaps a last space.
  if ((symbol->width - 1) * module_dots > room) return barcode;
  const std::int64_t dots = std::int64_t{barcode.width} * height_dots;
  // Take counts the drawing and Hold checks the size of zint's RGB picture, both before it is
  // allocated. A symbol of 380 x 162 dots is 61,560 dots: 246,240 units of work and 184,680 bytes.
  if (!budget.Take(kDrawWorkPerDot * dots) || !budget.Hold(kZintBytesPerDot * dots))
    return std::nullopt;
  if (ZBarcode_Buffer(symbol.get(), 0) >= ZINT_ERROR || symbol->bitmap == nullptr)
    return std::nullopt;
  barcode.bars = DarkPart(*symbol);
  // Empty bars in a returned Barcode mean a symbol too wide to draw, so a picture without dark
  // dots must give nothing instead.
  if (barcode.bars.Empty()) return std::nullopt;
  return barcode;
}

// Walks the bytes with two pieces of state: the code set in force, and a shift that swaps A and B
// for one character. For example "{BNo.{C" followed by the bytes 12 and 34 gives "No.1234".
std::optional<std::string> Code128Data(std::string_view escpos_data) {
  enum class Set { None, A, B, C };
  Set set = Set::None;
  bool shifted = false;
  std::string plain;
  for (std::size_t i = 0; i < escpos_data.size(); ++i) {
    const auto b = static_cast<unsigned char>(escpos_data[i]);
    if (b == '{') {
      if (i + 1 >= escpos_data.size()) return std::nullopt;
      const char code = escpos_data[++i];
      // Worked out before the shift is cleared, because "{{" is itself a character that can be
      // shifted: after "{S" it is accepted in set A and refused in set B.
      const Set now = shifted ? (set == Set::A ? Set::B : Set::A) : set;
      shifted = false;
      switch (code) {
        case 'A':
          set = Set::A;
          break;
        case 'B':
          set = Set::B;
          break;
        case 'C':
          set = Set::C;
          break;
        case 'S':
          // There is nothing to swap in set C or before the first selector.
          if (set != Set::A && set != Set::B) return std::nullopt;
          shifted = true;
          break;
        case '1':
        case '2':
        case '3':
        case '4':
          if (set == Set::None) return std::nullopt;
          break;
        case '{':
          if (now != Set::B) return std::nullopt;
          plain.push_back('{');
          break;
        default:
          return std::nullopt;
      }
      continue;
    }
    const Set now = shifted ? (set == Set::A ? Set::B : Set::A) : set;
    shifted = false;
    switch (now) {
      case Set::None:
        return std::nullopt;
      case Set::A:
        if (b > 0x5F) return std::nullopt;
        plain.push_back(static_cast<char>(b));
        break;
      case Set::B:
        if (b < 0x20 || b > 0x7F) return std::nullopt;
        plain.push_back(static_cast<char>(b));
        break;
      case Set::C:
        if (b > 99) return std::nullopt;
        // Both digits are written even below 10, so the byte 7 gives "07" and the pairs stay
        // aligned.
        plain.push_back(static_cast<char>('0' + b / 10));
        plain.push_back(static_cast<char>('0' + b % 10));
        break;
    }
  }
  // Data of selectors and function characters alone ends here with no text.
  if (plain.empty()) return std::nullopt;
  return plain;
}

}  // namespace tarnwick::ticket_preview
