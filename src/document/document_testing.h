// Small builders of print documents for the tests of the modules that lay them out and write them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"

namespace tarnwick::document::testing {

inline IROp TextOp(std::string text) {
  IROp op;
  op.op = "text";
  op.text = std::move(text);
  return op;
}

inline IROp ImageOp(std::string url) {
  IROp op;
  op.op = "image";
  op.url = std::move(url);
  return op;
}

// One copy of `ops` on roll paper `width_mm` wide.
inline Document Roll(std::int64_t width_mm, std::vector<IROp> ops) {
  Document doc;
  doc.paper_width_mm = width_mm;
  doc.copies.push_back(IRCopy{.copy_index = 1, .ops = std::move(ops)});
  return doc;
}

inline IROp Op(std::string name) {
  IROp op;
  op.op = std::move(name);
  return op;
}

// An 80 mm order as a store lays it out: a logo (`logo_url`), a title, 30 lines of items and
// totals, a QR code and a Code 128 barcode.
inline Document TypicalOrder(std::string logo_url = "https://shop.example/logo.png") {
  std::vector<IROp> ops;
  IROp logo = ImageOp(std::move(logo_url));
  logo.align = "center";
  ops.push_back(logo);
  IROp title = TextOp("TARNWICK CAFE");
  title.align = "center";
  title.scale = "2x2";
  ops.push_back(title);
  ops.push_back(Op("divider"));
  for (int i = 1; i <= 27; ++i) {
    IROp row = Op("columns");
    row.left = std::to_string(i % 3 + 1) + "x Flat white, oat milk #" + std::to_string(i);
    row.right = std::to_string(3 + i % 5) + ".50";
    ops.push_back(row);
  }
  IROp total = Op("columns");
  total.left = "TOTAL";
  total.right = "EUR 112.50";
  total.bold = true;
  ops.push_back(total);
  IROp inverted = TextOp(" Thank you! ");
  inverted.invert = true;
  inverted.align = "center";
  ops.push_back(inverted);
  ops.push_back(TextOp("Order 1024 · 2026-12-20 07:05"));
  IROp qr = Op("qr");
  qr.value = "https://shop.example.com/order/1024?key=wc_order_AbC123";
  qr.align = "center";
  ops.push_back(qr);
  IROp barcode = Op("barcode");
  barcode.value = "TK-1024-7781";
  barcode.caption = "ORDER #TK-1024-7781";
  barcode.align = "center";
  ops.push_back(barcode);
  Document doc = Roll(80, std::move(ops));
  doc.paper_size = "80mm";
  return doc;
}

}  // namespace tarnwick::document::testing
