#include "ticket_preview/qr_symbol.h"

#include <qrencode.h>

namespace tarnwick::ticket_preview {
namespace {

// libqrencode takes about 1.4 us per byte of data (its masks are tried on the whole symbol).
constexpr std::int64_t kEncodeWork = 10'000;
constexpr std::int64_t kEncodeWorkPerByte = 1'500;

QRecLevel ToQRencode(QRLevel level) {
  switch (level) {
    case QRLevel::L:
      return QR_ECLEVEL_L;
    case QRLevel::M:
      return QR_ECLEVEL_M;
    case QRLevel::Q:
      return QR_ECLEVEL_Q;
    case QRLevel::H:
      return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_L;
}

}  // namespace

QRSymbol RenderQR(std::string_view data, QRLevel level, int module_dots, int room,
                  PreviewBudget& budget) {
  if (data.empty() || data.size() > kQRMaxData || module_dots < 1) return {};
  if (!budget.Take(kEncodeWork + kEncodeWorkPerByte * static_cast<std::int64_t>(data.size())))
    return {};
  QRcode* code =
      QRcode_encodeData(static_cast<int>(data.size()),
                        reinterpret_cast<const unsigned char*>(data.data()), 0, ToQRencode(level));
  if (code == nullptr) return {};
  QRSymbol symbol{.side = code->width * module_dots, .dots = {}};
  const std::int64_t dots = std::int64_t{symbol.side} * symbol.side;
  if (symbol.side <= room && budget.Take(dots) && budget.Hold(dots)) {
    // Each module byte has bit 0 set for a dark module; the other bits say what part it is.
    symbol.dots = MonoBitmap(symbol.side, symbol.side);
    for (int row = 0; row < code->width; ++row) {
      for (int col = 0; col < code->width; ++col) {
        if (code->data[row * code->width + col] & 1) {
          symbol.dots.Fill(col * module_dots, row * module_dots, module_dots, module_dots);
        }
      }
    }
  }
  QRcode_free(code);
  return symbol;
}

}  // namespace tarnwick::ticket_preview
