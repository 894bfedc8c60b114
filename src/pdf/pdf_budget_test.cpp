// The renderer refuses a document beyond its budget before the work, and before its file is
// written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document_testing.h"
#include "pdf/pdf.h"

// Cases name only the fields they set; the rest keep their zero values on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarnwick::pdf {

using document::Document;
using document::IRCopy;
using document::IROp;
using document::testing::ImageOp;
using document::testing::Roll;
using document::testing::TextOp;
using images::GreyBitmap;
using layout::PictureSource;

namespace {

TEST(DocumentBudget, RefusesBeforeTheWork) {
  int asked = 0;
  const PictureSource counting =
      [&](std::string_view) -> Result<std::shared_ptr<const GreyBitmap>> {
    ++asked;
    return std::make_shared<GreyBitmap>(2048, 2048);
  };
  struct Case {
    const char* name;
    Document doc;
    std::string error;
  } cases[] = {
      // Each would cost minutes or gigabytes if it were laid out first.
      {"a 4 MiB word on 1000 mm paper", Roll(1000, {TextOp(std::string(4 << 20, 'W'))}),
       "document too large: more than 500000000 steps of text wrapping"},
      {"a 1 MB barcode value",
       Roll(80, {IROp{.op = "barcode", .value = std::string(1 << 20, '7')}}),
       "document too large: more than 200000 drawing commands"},
      {"a million empty copies",
       Document{.paper_size = "4x6in", .copies = std::vector<IRCopy>(1 << 20)},
       "document too large: more than 1000 pages"},
      {"QR codes",
       Roll(80, std::vector<IROp>(1000, IROp{.op = "qr", .value = "https://shop.test/o/1"})),
       "document too large: more than 200000 drawing commands"},
      {"pictures after the limit are not fetched",
       Roll(80, {ImageOp("1"), ImageOp("2"), ImageOp("3")}),
       "document too large: pictures of more than 4194304 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pdf = RenderPDF(Normalize(c.doc), counting);
    ASSERT_FALSE(pdf);
    EXPECT_EQ(pdf.error().message, c.error);
  }
  EXPECT_EQ(asked, 2);  // the second picture passed the limit; the third was never asked for
}

}  // namespace
}  // namespace tarnwick::pdf
