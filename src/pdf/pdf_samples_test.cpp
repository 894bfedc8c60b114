// Every print document the agent can be handed — the store simulator's sample jobs and a batch of
// random documents — renders to a PDF that independent tools accept, with its text and symbols.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "base/json.h"
#include "base/text.h"
#include "pdf/pdf.h"
#include "pdf/pdf_testing.h"

namespace tarnwick::pdf {

using document::BuildFallbackDocument;
using document::Document;
using document::IRCopy;
using document::IROp;
using document::Normalize;
using document::NormalizedDocument;
using images::GreyBitmap;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as stored, with no line-end conversion.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small grey picture for every image operation, as a logo download would give.
Result<std::shared_ptr<const GreyBitmap>> SmallPicture(std::string_view) {
  // Ignores the URL, so image operations need no network and cannot fail. The 32 dots assigned
  // match the 8 x 4 size.
  auto bitmap = std::make_shared<GreyBitmap>(8, 4);
  bitmap->dots.assign(8uz * 4, 0x40);
  return bitmap;
}

// The document a driver output prints for a job: its print IR, else its preview lines.
NormalizedDocument JobDocument(const json::Value& job) {
  Document doc;
  // The key can be present without holding an object, for instance as null, and then counts as
  // absent.
  if (job.contains("print_ir") && job["print_ir"].is_object()) {
    EXPECT_TRUE(json::FromValue(job["print_ir"], doc));
  }
  // Tests the copies rather than the key, so a print IR that holds no copies also falls back to
  // the preview lines. Missing fields become empty strings or 0.
  if (doc.copies.empty()) {
    std::vector<std::string> lines;
    if (job.contains("preview_lines")) lines = job["preview_lines"].get<std::vector<std::string>>();
    return BuildFallbackDocument(lines, job.value("paper_size", ""), job.value("paper_width_mm", 0),
                                 job.value("locale", ""));
  }
  return Normalize(doc);
}

TEST(PDFOracles, EverySampleJobOfTheStoreSimulator) {
  if (!testing::OraclesRunHere()) GTEST_SKIP() << testing::kNoOracles;
  const fs::path samples = fs::path(TARNWICK_SOURCE_DIR) / "tools/store-sim/samples";
  int jobs = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (entry.path().extension() != ".json") continue;
    auto parsed = json::Parse(ReadFile(entry.path()));
    ASSERT_TRUE(parsed) << entry.path();
    for (const auto& job : *parsed) {
      SCOPED_TRACE(entry.path().filename().string() + " " + job.value("job_token", ""));
      // Expectations come from the normalized document, not from the raw job, so they reflect the
      // operations that are actually rendered.
      const Document doc = JobDocument(job).ToDocument();
      auto pdf = RenderPDF(JobDocument(job), SmallPicture);
      ASSERT_TRUE(pdf);
      EXPECT_EQ(testing::QpdfCheck(*pdf), "");
      const std::string text = testing::PdfToText(*pdf);
      std::string symbols;
      // Looks at the first copy alone, and front() needs that copy to exist. The texts are
      // searched for in the whole file, on whichever page they landed.
      for (const IROp& op : doc.copies.front().ops) {
        // Short one-line texts come back whole; the extractor drops their outer blanks.
        const std::string_view line = text::TrimSpace(op.text);
        // The limit is in bytes, not characters: "Café" counts as 5. Longer texts could be wrapped
        // and would then not be found as one string.
        if (op.op == "text" && !line.empty() && line.find('\n') == std::string::npos &&
            line.size() < 20) {
          EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        }
        if ((op.op == "barcode" || op.op == "qr") && !op.value.empty()) {
          // Scanning waits for the first symbol, so jobs without any skip it, and the result is
          // kept for the job's remaining symbols.
          if (symbols.empty()) symbols = testing::ScanSymbols(*pdf);
          // The colon ties the match to the start of a scanned value, as in "CODE-128:TK-1024".
          EXPECT_NE(symbols.find(":" + op.value), std::string::npos)
              << op.value << " in " << symbols;
        }
      }
      ++jobs;
    }
  }
  // Without this, a directory with no sample files would pass without checking anything.
  EXPECT_GE(jobs, 4);
}

// Random documents over every operation and keyword, sensible or not.
Document RandomDocument(std::mt19937& rng) {
  // Takes the remainder of the raw generator output. The standard fixes the sequence of mt19937
  // but not the results of its distributions, so a seed gives the same documents with any standard
  // library. An added or moved draw changes all that follow.
  const auto pick = [&](std::initializer_list<const char*> values) {
    return std::string(values.begin()[rng() % values.size()]);
  };
  const auto number = [&](int lo, int hi) {
    // Both ends are included: number(-5, 220) takes the draw modulo 226, giving 0 to 225, and adds
    // -5.
    return std::int64_t{lo} + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  };
  Document doc;
  doc.paper_size = pick({"58mm", "80mm", "4x6in", "a4", "", "letter"});
  doc.paper_width_mm = number(-5, 220);
  // About half the documents are rolls with height 0; the others get -1 to 300 mm, so invalid and
  // tiny pages occur too.
  doc.paper_height_mm = pick({"roll", "page"}) == "roll" ? 0 : number(-1, 300);
  doc.margin_mm = number(-3, 30);
  doc.font_size_px = number(0, 30);
  // No copies at all is a possible outcome, and so is a copy without operations. Copy indexes may
  // repeat or be negative.
  for (int c = 0, copies = static_cast<int>(number(0, 3)); c < copies; ++c) {
    IRCopy copy;
    copy.copy_index = number(-1, 4);
    for (int i = 0, n = static_cast<int>(number(0, 60)); i < n; ++i) {
      IROp op;
      op.op = pick({"text", "columns", "divider", "spacer", "barcode", "qr", "image", "feed_cut",
                    "unknown"});
      op.text =
          pick({"", " ", "Hello", "Café € 中文", "a\nb\r\n\nc",
                "   indented words that wrap across the line when the paper is narrow enough"});
      op.left = pick({"", "2x Flat White", "A very long left column text that must wrap"});
      op.right = pick({"", "9.00", " SKU-123 "});
      op.align = pick({"left", "center", "right", "middle", ""});
      op.scale = pick({"1x1", "1x2", "2x1", "2x2", "3x3"});
      // Bold is set in about half the operations, the other flags in about a quarter,
      // independently, so they also occur together.
      op.bold = rng() % 2, op.invert = rng() % 4 == 0, op.underline = rng() % 4 == 0;
      op.box = rng() % 4 == 0;
      op.pattern = pick({"solid", "double", "stars", "dashed", "wavy"});
      op.lines = number(-1, 9);
      op.value = pick({"", "TK-1024", "https://tarnwick.app/o/1", "  padded  "});
      op.caption = pick({"", "ORDER #1"});
      op.size = pick({"sm", "md", "lg", "xl"});
      op.url = pick({"", "https://shop.example/logo.png"});
      op.max_width_pct = number(-10, 150);
      op.max_height_px = number(-10, 400);
      copy.ops.push_back(op);
    }
    doc.copies.push_back(copy);
  }
  return doc;
}

TEST(PDFOracles, RandomDocumentsAlwaysGiveValidFiles) {
  if (!testing::OraclesRunHere()) GTEST_SKIP() << testing::kNoOracles;
  // One generator with a fixed seed runs through all 25 rounds: the documents differ from each
  // other, yet a failing round number points to the same document on the next run.
  std::mt19937 rng(20261220);
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    const Document doc = RandomDocument(rng);
    // Only validity is checked here. Text and symbols are not, as random widths and values give no
    // fixed expectation for them.
    auto pdf = RenderPDF(Normalize(doc), SmallPicture);
    ASSERT_TRUE(pdf);
    const auto parsed = testing::ParsePdf(*pdf);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(testing::QpdfCheck(*pdf), "");
  }
}

}  // namespace
}  // namespace tarnwick::pdf
