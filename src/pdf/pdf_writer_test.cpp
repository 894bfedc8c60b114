/*
 * Builds small PDFs with the writer and reads them back through ParsePdf, which finds objects by
 * their xref offsets, so a wrong offset shows up as a parse error. Stream bodies go through
 * StreamData, which inflates what ZlibCompress or ZlibStream packed. Fixed parts of the file are
 * also compared byte by byte.
 */
#include "pdf/pdf_writer.h"

#include <gtest/gtest.h>

#include "pdf/pdf_testing.h"

namespace tarnwick::pdf {
namespace {

using testing::ParsePdf;
using testing::StreamData;

TEST(PdfWriter, NumbersObjectsDenselyAndPointsXrefAtEachObject) {
  PdfWriter w;
  EXPECT_EQ(w.AllocObj(), 1);
  EXPECT_EQ(w.AllocObj(), 2);
  const auto three = w.AllocObj();
  EXPECT_EQ(three, 3);
  w.SetObj(3, "<< /Three true >>");  // bodies may be set in any order
  w.SetObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.SetCompressedStreamObj(2, ZlibCompress("stream text"));
  w.SetObj(9, "ignored: never allocated");
  const std::string pdf = w.Finalize(1);

  // The header is 9 + 1 + 4 + 1 = 15 bytes, so object 1 starts at offset 15.
  EXPECT_EQ(pdf.substr(0, 15), std::string_view("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15));
  EXPECT_EQ(pdf.substr(15, 8), "1 0 obj\n");
  EXPECT_TRUE(pdf.ends_with("%%EOF\n"));

  const auto parsed = ParsePdf(pdf);
  ASSERT_EQ(parsed.error, "");
  // Three objects plus the free entry 0; the ignored object 9 adds nothing.
  EXPECT_EQ(parsed.size, 4);
  EXPECT_EQ(parsed.root, 1);
  EXPECT_EQ(parsed.bodies.at(1), "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(parsed.bodies.at(3), "<< /Three true >>");
  EXPECT_EQ(StreamData(parsed.bodies.at(2)), "stream text");
}

TEST(PdfWriter, StreamObjectDeclaresItsCompressedLength) {
  PdfWriter w;
  w.AllocObj();
  const std::string data(10000, 'x');
  w.SetCompressedStreamObj(1, ZlibCompress(data));
  const auto body = ParsePdf(w.Finalize(1)).bodies.at(1);
  const std::string packed = ZlibCompress(data);
  EXPECT_EQ(body, "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                      " >>\nstream\n" + packed + "\nendstream");
  EXPECT_EQ(StreamData(body), data);
}

TEST(ZlibStream, PiecewiseCompressionInflatesToTheWhole) {
  std::string data;
  // About 4.1 MB in all, so StreamData has to grow its 1 MiB buffer once, to 4 MiB. The 77777-byte
  // pieces cut lines at arbitrary places.
  for (int i = 0; i < 200000; ++i) data += "0 0 0 rg " + std::to_string(i) + " re f\n";
  ZlibStream z;
  for (std::size_t at = 0; at < data.size(); at += 77777)
    z.Write(std::string_view(data).substr(at, 77777));
  const std::string packed = z.Finish();
  EXPECT_EQ(StreamData("stream\n" + packed + "\nendstream"), data);
  EXPECT_LT(packed.size(), data.size() / 4);
  z.Write("again");  // reusable after Finish
  EXPECT_EQ(StreamData("stream\n" + z.Finish() + "\nendstream"), "again");
  // With nothing written, Finish still resets the deflater and emits a complete stream that
  // inflates to nothing.
  EXPECT_EQ(StreamData("stream\n" + z.Finish() + "\nendstream"), "");
}

TEST(PdfWriter, EmptyTableStillHasHeaderXrefAndTrailer) {
  PdfWriter w;
  const std::string pdf = w.Finalize(1);
  // With no objects the table follows the header directly, hence startxref 15, and its count of 1
  // is the free entry.
  EXPECT_EQ(pdf.substr(15),
            "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Root 1 0 R >>\nstartxref\n15\n"
            "%%EOF\n");
}

}  // namespace
}  // namespace tarnwick::pdf
