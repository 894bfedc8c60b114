// The interpreter's pictures, after the Epson ESC/POS command reference: ESC * bit images (8- or
// 24-dot columns), GS v 0 raster images, GS ( k QR codes (cn 49: size, level, store, print) and GS
// k barcodes with GS h, GS w, GS H and GS f.
#include <algorithm>

#include "base/utf8.h"
#include "ticket_preview/interpreter_state.h"

namespace tarnwick::ticket_preview::interpreter_internal {
namespace {

constexpr int kHRIGap = 4;  // dots between the bars and their text

// QR functions of GS ( k with cn 49.
constexpr unsigned kQRSize = 67, kQRLevel = 69, kQRStore = 80, kQRPrint = 81, kQRSymbolCn = 49;

// Barcode systems of GS k in the order of m 0-6 and of m 65-73.
constexpr BarcodeType kBarcodeTypes[] = {
    BarcodeType::UPCA,    BarcodeType::UPCE,   BarcodeType::EAN13,
    BarcodeType::EAN8,    BarcodeType::Code39, BarcodeType::ITF,
    BarcodeType::Codabar, BarcodeType::Code93, BarcodeType::Code128,
};
constexpr unsigned kFormBFirst = 65;

}  // namespace

std::size_t Interpreter::BitImage(std::string_view p) {
  // m nL nH, then columns top to bottom, the most significant bit on top.
  const unsigned m = Byte(p, 0);
  const int columns = static_cast<int>(Byte(p, 1) + Byte(p, 2) * 256u);
  const bool tall = m >= 32;
  const std::size_t length = 3 + static_cast<std::size_t>(columns) * (tall ? 3 : 1);
  if (m != 0 && m != 1 && m != 32 && m != 33) return length;
  // Single density doubles each column's width; 8-dot images are three dots per bit high.
  const int scale_x = (m == 0 || m == 32) ? 2 : 1;
  const int scale_y = tall ? 1 : 3;
  const int rows = tall ? 24 : 8;
  const int fit = std::min(columns, (paper_.AreaWidth() - paper_.LineX()) / scale_x);
  if (fit <= 0) return length;
  // Read column by column now, painted scaled up when the line prints.
  if (!budget_.Take(std::int64_t{fit} * rows * (1 + scale_x * scale_y)) ||
      !budget_.Hold(paper_.Dots() + std::int64_t{fit} * rows)) {
    return length;
  }
  auto dots = std::make_shared<MonoBitmap>(fit, rows);
  const int bytes_per_column = tall ? 3 : 1;
  for (int c = 0; c < fit; ++c) {
    for (int r = 0; r < rows; ++r) {
      const unsigned byte = Byte(p, 3 + static_cast<std::size_t>(c * bytes_per_column + r / 8));
      if (byte & (0x80u >> (r % 8))) dots->Set(c, r);
    }
  }
  LineItem item;
  item.dots = std::move(dots);
  item.scale_x = scale_x;
  item.scale_y = scale_y;
  item.width = fit * scale_x;
  item.height = rows * scale_y;
  paper_.Put(std::move(item), modes_.align, modes_.line_spacing);
  return length;
}

std::size_t Interpreter::RasterImage(std::string_view p) {
  // '0' m xL xH yL yH, then rows of x bytes, the most significant bit on the left.
  const std::size_t row_bytes = Byte(p, 2) + Byte(p, 3) * 256u;
  const std::size_t rows = Byte(p, 4) + Byte(p, 5) * 256u;
  const std::size_t length = 6 + row_bytes * rows;
  const std::optional<unsigned> m = Choice(Byte(p, 1), 4);
  if (!m || row_bytes == 0 || rows == 0) return length;
  FlushLine();
  const int scale_x = (*m & 1) ? 2 : 1;
  const int scale_y = (*m & 2) ? 2 : 1;
  // Only what lands on the paper is allocated: the print area's width, the roll's room.
  const int width = static_cast<int>(
      std::min<std::size_t>(row_bytes * 8 * scale_x, static_cast<std::size_t>(paper_.AreaWidth())));
  const int height = static_cast<int>(
      std::min<std::size_t>(rows * scale_y, static_cast<std::size_t>(paper_.RoomLeft())));
  if (width <= 0 || height <= 0) {
    paper_.Feed(static_cast<int>(std::min<std::size_t>(rows * scale_y, 1 << 20)));
    return length;
  }
  // Each dot is read from the data and copied onto the roll.
  const std::int64_t dots = std::int64_t{width} * height;
  if (!budget_.Take(2 * dots) || !budget_.Hold(paper_.Dots() + dots)) return length;
  MonoBitmap image(width, height);
  const std::string_view data = p.substr(6);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y / scale_y) * row_bytes;
    std::uint8_t* out = image.Row(y);
    for (int x = 0; x < width; ++x) {
      const int bit = x / scale_x;
      out[x] = (Byte(data, row + static_cast<std::size_t>(bit / 8)) >> (7 - bit % 8)) & 1;
    }
  }
  paper_.PrintBlock(image, modes_.align);
  if (static_cast<std::size_t>(height) < rows * scale_y) paper_.Feed(paper_.RoomLeft() + 1);
  return length;
}

std::size_t Interpreter::QRCommand(std::string_view p) {
  // 'k' pL pH cn fn parameters...
  const std::size_t n = Byte(p, 1) + Byte(p, 2) * 256u;
  const std::size_t length = 3 + n;
  if (n < 2 || Byte(p, 3) != kQRSymbolCn) return length;
  const unsigned fn = Byte(p, 4);
  const std::string_view params = p.substr(5, n - 2);
  switch (fn) {
    case kQRSize:
      if (!params.empty() && Byte(params, 0) >= 1 && Byte(params, 0) <= 16) {
        modes_.qr_module = static_cast<int>(Byte(params, 0));
      }
      break;
    case kQRLevel:
      if (!params.empty() && Byte(params, 0) >= '0' && Byte(params, 0) <= '3') {
        modes_.qr_level = static_cast<QRLevel>(Byte(params, 0) - '0');
      }
      break;
    case kQRStore:
      if (!params.empty()) modes_.qr_data.assign(params.substr(1));
      break;
    case kQRPrint: {
      FlushLine();
      // Receipts print the same symbol again and again (copies); it is encoded once.
      if (qr_printed_module_ != modes_.qr_module || qr_printed_level_ != modes_.qr_level ||
          qr_printed_room_ != paper_.AreaWidth() || qr_printed_data_ != modes_.qr_data) {
        qr_printed_ = RenderQR(modes_.qr_data, modes_.qr_level, modes_.qr_module,
                               paper_.AreaWidth(), budget_);
        qr_printed_data_ = modes_.qr_data;
        qr_printed_level_ = modes_.qr_level;
        qr_printed_module_ = modes_.qr_module;
        qr_printed_room_ = paper_.AreaWidth();
      }
      // A symbol wider than the print area is not printed; asked for, it costs its area even so.
      if (budget_.Take(std::int64_t{qr_printed_.side} * qr_printed_.side)) {
        paper_.PrintBlock(qr_printed_.dots, modes_.align);
      }
      break;
    }
    default:
      break;
  }
  return length;
}

std::size_t Interpreter::BarcodeCommand(std::string_view p) {
  const unsigned m = Byte(p, 0);
  if (m <= 6) {
    const std::size_t nul = p.find('\0', 1);
    PrintBarcode(kBarcodeTypes[m], p.substr(1, nul - 1));
    return nul + 1;
  }
  const std::size_t n = Byte(p, 1);
  if (m >= kFormBFirst && m < kFormBFirst + std::size(kBarcodeTypes)) {
    PrintBarcode(kBarcodeTypes[m - kFormBFirst], p.substr(2, n));
  }
  return 2 + n;
}

void Interpreter::PrintBarcode(BarcodeType type, std::string_view data) {
  FlushLine();
  std::optional<std::string> plain;
  if (type == BarcodeType::Code128) {
    plain = Code128Data(data);
    if (!plain) return;
    data = *plain;
  }
  const std::optional<Barcode> barcode = RenderBarcode(
      type, data, modes_.barcode_module, modes_.barcode_height, paper_.AreaWidth(), budget_);
  if (!barcode) return;
  // A barcode wider than the print area is not printed at all; asked for, it costs its area
  // even so, so that thousands of them end the render rather than take its time.
  if (barcode->bars.Empty() || barcode->bars.width > paper_.AreaWidth()) {
    budget_.Take(std::int64_t{barcode->width} * modes_.barcode_height);
    return;
  }
  const bool above = modes_.hri_position & 1, below = modes_.hri_position & 2;
  const MonoBitmap text = (above || below) ? TextLine(barcode->text) : MonoBitmap{};
  const int text_height = text.Empty() ? 0 : text.height + kHRIGap;
  const MonoBitmap& bars = barcode->bars;
  const int width = std::max(bars.width, text.width);
  const int height = bars.height + (above ? text_height : 0) + (below ? text_height : 0);
  // Pieced together here, then copied onto the roll.
  if (!budget_.Take(2 * std::int64_t{width} * height)) return;
  MonoBitmap block(width, height);
  auto blit = [&](const MonoBitmap& src, int top) {
    const int left = (width - src.width) / 2;
    for (int y = 0; y < src.height; ++y) {
      for (int x = 0; x < src.width; ++x) {
        if (src.At(x, y)) block.Set(left + x, top + y);
      }
    }
  };
  int top = 0;
  if (above && !text.Empty()) {
    blit(text, 0);
    top = text_height;
  }
  blit(bars, top);
  if (below && !text.Empty()) blit(text, top + bars.height + kHRIGap);
  paper_.PrintBlock(block, modes_.align);
}

MonoBitmap Interpreter::TextLine(std::string_view text) {
  const int cell_w = modes_.hri_font_b ? kFontBWidth : kFontAWidth;
  const int cell_h = modes_.hri_font_b ? kFontBHeight : kFontAHeight;
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < text.size();) chars.push_back(utf8::Next(text, pos));
  if (chars.empty()) return {};
  MonoBitmap line(static_cast<int>(chars.size()) * cell_w, cell_h);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const auto glyph = GlyphFor(chars[i], cell_w, cell_h);
    for (int y = 0; y < glyph->height; ++y) {
      for (int x = 0; x < glyph->width; ++x) {
        if (glyph->At(x, y)) line.Set(static_cast<int>(i) * cell_w + x, y);
      }
    }
  }
  return line;
}

}  // namespace tarnwick::ticket_preview::interpreter_internal
