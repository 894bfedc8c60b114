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

}  // namespace tarnwick::document::testing
