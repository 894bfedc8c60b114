// Every print document the agent can be handed — the store simulator's sample jobs and a batch of
// random documents — renders to a PDF that independent tools accept, with its text and symbols.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "base/json.h"
#include "base/text.h"
#include "gdi/pdf.h"
#include "gdi/pdf_testing.h"

namespace tarnwick::gdi {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string here, not an error, so it is up to the caller to notice.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small grey picture for every image operation, as a logo download would give.
Result<std::shared_ptr<const BGRBitmap>> smallPicture(std::string_view) {
  auto bitmap = std::make_shared<BGRBitmap>();
  bitmap->Width = 8;
  bitmap->Height = 4;
  // Eight pixels of three bytes make 24, already a multiple of four, so the rows need no padding
  // and four of them take 96 bytes.
  bitmap->Stride = 24;
  bitmap->Pixels.assign(24 * 4, 0x40);
  return bitmap;
}

// The document a driver output prints for a job: its print IR, else its preview lines.
Document jobDocument(const json::Value& job) {
  Document doc;
  if (job.contains("print_ir") && job["print_ir"].is_object()) {
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not compile in
    // a function that returns a Document. After a failure the code goes on with whatever was
    // filled in.
    EXPECT_TRUE(json::FromValue(job["print_ir"], doc));
  }
  // Reached by a job without a print IR and also by one whose IR holds no copies. A missing key
  // falls back to an empty text or 0, and missing preview lines leave the list empty.
  if (doc.Copies.empty()) {
    std::vector<std::string> lines;
    if (job.contains("preview_lines")) lines = job["preview_lines"].get<std::vector<std::string>>();
    return BuildFallbackDocument(lines, job.value("paper_size", ""), job.value("paper_width_mm", 0),
                                 job.value("locale", ""));
  }
  return Normalize(doc);
}

TEST(PDFOracles, EverySampleJobOfTheStoreSimulator) {
  const fs::path samples = fs::path(TARNWICK_SOURCE_DIR) / "tools/store-sim/samples";
  int jobs = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    // Files with another extension are skipped, so notes or pictures may lie beside the samples.
    if (entry.path().extension() != ".json") continue;
    auto parsed = json::Parse(readFile(entry.path()));
    ASSERT_TRUE(parsed) << entry.path();
    for (const auto& job : *parsed) {
      // Names the file and the job in every failure below, since one file holds several jobs.
      SCOPED_TRACE(entry.path().filename().string() + " " + job.value("job_token", ""));
      const Document doc = jobDocument(job);
      auto pdf = RenderPDF(doc, smallPicture);
      ASSERT_TRUE(pdf);
      EXPECT_EQ(testing::qpdfCheck(*pdf), "");
      const std::string text = testing::pdfToText(*pdf);
      std::string symbols;
      // The first copy alone is compared. front() needs a copy to exist, which is why jobDocument
      // swaps an IR without copies for the fallback document.
      for (const IROp& op : doc.Copies.front().Ops) {
        // Short one-line texts come back whole; the extractor drops their outer blanks.
        const std::string_view line = text::TrimSpace(op.Text);
        // A text that wraps or holds a line break is not found as one string, hence the limits.
        // The size counts bytes, so accented or Chinese text reaches 20 sooner than its character
        // count suggests.
        if (op.Op == "text" && !line.empty() && line.find('\n') == std::string::npos &&
            line.size() < 20) {
          EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        }
        if ((op.Op == "barcode" || op.Op == "qr") && !op.Value.empty()) {
          // The scan runs at the first symbol that needs it, and its result serves the job's later
          // ones. Matching from the colon ties the value to the start of a scanned result,
          // whatever the symbol's type.
          if (symbols.empty()) symbols = testing::scanSymbols(*pdf);
          EXPECT_NE(symbols.find(":" + op.Value), std::string::npos) << op.Value << " in " << symbols;
        }
      }
      ++jobs;
    }
  }
  // Without a lower bound an empty samples directory would run no check at all and still pass.
  EXPECT_GE(jobs, 4);
}

// Random documents over every operation and keyword, sensible or not.
Document randomDocument(std::mt19937& rng) {
  // An initializer_list has no index operator, so the entry is reached through begin().
  const auto pick = [&](std::initializer_list<const char*> values) {
    return std::string(values.begin()[rng() % values.size()]);
  };
  // Both ends are included: number(-5, 220) takes rng() % 226 and gives -5 to 220. The plain
  // modulo gives the same values with every standard library, which a distribution class does not
  // promise.
  const auto number = [&](int lo, int hi) {
    return static_cast<std::int64_t>(lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)));
  };
  Document doc;
  doc.PaperSize = pick({"58mm", "80mm", "4x6in", "a4", "", "letter"});
  doc.PaperWidthMM = number(-5, 220);
  // Zero stands for a roll. The "page" branch can also draw 0 or -1, so heights that are no real
  // page size get covered too.
  doc.PaperHeightMM = pick({"roll", "page"}) == "roll" ? 0 : number(-1, 300);
  doc.MarginMM = number(-3, 30);
  doc.FontSizePx = number(0, 30);
  // The number of copies is drawn once, in the initialiser. Drawn in the condition it would change
  // on each turn. Zero copies is a wanted case.
  for (int c = 0, copies = static_cast<int>(number(0, 3)); c < copies; ++c) {
    IRCopy copy;
    copy.CopyIndex = number(-1, 4);
    for (int i = 0, n = static_cast<int>(number(0, 60)); i < n; ++i) {
      IROp op;
      op.Op = pick({"text", "columns", "divider", "spacer", "barcode", "qr", "image", "feed_cut",
                    "unknown"});
      op.Text = pick({"", " ", "Hello", "Café € 中文", "a\nb\r\n\nc", "   indented words that wrap "
                      "across the line when the paper is narrow enough"});
      op.Left = pick({"", "2x Flat White", "A very long left column text that must wrap"});
      op.Right = pick({"", "9.00", " SKU-123 "});
      op.Align = pick({"left", "center", "right", "middle", ""});
      op.Scale = pick({"1x1", "1x2", "2x1", "2x2", "3x3"});
      op.Bold = rng() % 2, op.Invert = rng() % 4 == 0, op.Underline = rng() % 4 == 0;
      op.Box = rng() % 4 == 0;
      op.Pattern = pick({"solid", "double", "stars", "dashed", "wavy"});
      op.Lines = number(-1, 9);
      op.Value = pick({"", "TK-1024", "https://tarnwick.app/o/1", "  padded  "});
      op.Caption = pick({"", "ORDER #1"});
      op.Size = pick({"sm", "md", "lg", "xl"});
      op.URL = pick({"", "https://shop.example/logo.png"});
      op.MaxWidthPct = number(-10, 150);
      op.MaxHeightPx = number(-10, 400);
      copy.Ops.push_back(op);
    }
    doc.Copies.push_back(copy);
  }
  return doc;
}

TEST(PDFOracles, RandomDocumentsAlwaysGiveValidFiles) {
  // The fixed seed repeats the same 25 documents on each run, so the index in the trace is enough
  // to find a failing one again.
  std::mt19937 rng(20261220);
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    const Document doc = randomDocument(rng);
    auto pdf = RenderPDF(doc, smallPicture);
    ASSERT_TRUE(pdf);
    const auto parsed = testing::parsePDF(*pdf);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(testing::qpdfCheck(*pdf), "");
  }
}

}  // namespace
}  // namespace tarnwick::gdi
