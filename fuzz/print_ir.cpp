// The driver-mode path for a print IR from the store: decode, normalise, plan and render. Every
// document renders or is refused as too large (pictures come from a stand-in source); a tighter
// budget either refuses a document or lays it out exactly as the default one does; and every PDF
// holds together: its xref table, found through startxref, points at each object's first byte.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "fuzz_check.h"
#include "layout/measure.h"
#include "layout/planner.h"
#include "pdf/pdf.h"

using namespace tarnwick;

namespace {

// Inputs past this make the fuzzer measure the planner's cost per byte, not find faults.
constexpr std::size_t kMaxInput = 65536;
constexpr std::size_t kXrefEntry = 20;  // "0000000123 00000 n \n"
// Small enough that inputs of a few KiB reach every limit.
constexpr layout::DocumentLimits kTightLimits{
    .commands = 3000, .pages = 8, .picture_pixels = 4096, .text_bytes = 2048, .wrap_steps = 200000};

// A small picture whose size follows the URL, so different URLs give different placements;
// URLs containing "missing" fail as an unreachable logo does.
Result<std::shared_ptr<const images::GreyBitmap>> StubPicture(std::string_view url) {
  if (url.find("missing") != std::string_view::npos) return Fail("logo: not found");
  std::size_t h = 1469598103u;
  for (const char c : url) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  auto bmp = std::make_shared<images::GreyBitmap>(static_cast<int>(1 + h % 48),
                                                  static_cast<int>(1 + (h / 48) % 48));
  std::fill(bmp->dots.begin(), bmp->dots.end(), static_cast<std::uint8_t>(h >> 16));
  return bmp;
}

bool ReadNumber(std::string_view s, std::size_t& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end != s.data();
}

bool At(std::string_view pdf, std::size_t pos, std::string_view text) {
  return pos <= pdf.size() && pdf.substr(pos).starts_with(text);
}

// The checks a PDF reader makes before it reads any object. Empty when they all pass.
std::string XrefProblem(std::string_view pdf) {
  if (!pdf.starts_with("%PDF-1.4\n")) return "no header";
  if (!pdf.ends_with("%%EOF\n")) return "no %%EOF";
  const std::size_t sx = pdf.rfind("\nstartxref\n");
  if (sx == std::string_view::npos) return "no startxref";
  std::size_t xref = 0;
  if (!ReadNumber(pdf.substr(sx + 11), xref)) return "startxref without offset";
  if (!At(pdf, xref, "xref\n0 ")) return "startxref does not point at xref";
  std::size_t pos = xref + 7;
  std::size_t count = 0;
  if (!ReadNumber(pdf.substr(pos), count) || count < 2) return "bad xref subsection";
  pos = pdf.find('\n', pos);
  if (pos == std::string_view::npos) return "xref subsection line not ended";
  ++pos;
  if (!At(pdf, pos, "0000000000 65535 f \n")) return "bad free entry";
  pos += kXrefEntry;
  for (std::size_t n = 1; n < count; ++n, pos += kXrefEntry) {
    if (pos + kXrefEntry > pdf.size()) return "xref cut short";
    const std::string_view entry = pdf.substr(pos, kXrefEntry);
    if (entry.substr(10) != " 00000 n \n") return "bad entry " + std::to_string(n);
    std::size_t offset = 0;
    if (!ReadNumber(entry.substr(0, 10), offset)) return "bad offset " + std::to_string(n);
    if (offset >= xref || !At(pdf, offset, std::to_string(n) + " 0 obj\n")) {
      return "offset of object " + std::to_string(n) + " is off";
    }
  }
  if (!At(pdf, pos, "trailer\n<< /Size " + std::to_string(count) + " ")) return "bad trailer";
  return {};
}

bool TooLarge(const Error& e) { return e.message.starts_with("document too large: "); }

// Pictures compare by content: every call of the stand-in source makes a new bitmap.
bool SameCommand(layout::DrawCmd a, layout::DrawCmd b) {
  if ((a.bitmap == nullptr) != (b.bitmap == nullptr)) return false;
  if (a.bitmap && *a.bitmap != *b.bitmap) return false;
  a.bitmap = b.bitmap = nullptr;
  return a == b;
}

bool SameLayout(const std::vector<layout::Page>& a, const std::vector<layout::Page>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].copy_index != b[i].copy_index || a[i].page_index != b[i].page_index ||
        a[i].commands.size() != b[i].commands.size()) {
      return false;
    }
    for (std::size_t k = 0; k < a[i].commands.size(); ++k) {
      if (!SameCommand(a[i].commands[k], b[i].commands[k])) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  document::Document doc;
  if (!json::Decode(fuzz::AsText(data, size), doc)) return 0;

  const document::NormalizedDocument norm = document::Normalize(doc);
  FUZZ_CHECK(document::Normalize(norm.ToDocument()) == norm);

  for (const layout::PaperFeed feed : {layout::PaperFeed::Pages, layout::PaperFeed::Continuous}) {
    const auto pages =
        layout::PlanDocument(0, 0, 0, 0, feed, layout::DefaultMeasurer(), StubPicture, norm);
    if (!pages) {
      FUZZ_CHECK(TooLarge(pages.error()));
      continue;
    }
    FUZZ_CHECK(!pages->empty());
    for (const layout::Page& page : *pages) {
      for (const layout::DrawCmd& cmd : page.commands) {
        if (cmd.kind == layout::DrawCmdKind::Bitmap) FUZZ_CHECK(cmd.bitmap != nullptr);
      }
    }
    const auto tight = layout::PlanDocument(0, 0, 0, 0, feed, layout::DefaultMeasurer(),
                                            StubPicture, norm, kTightLimits);
    if (tight) {
      FUZZ_CHECK(SameLayout(*tight, *pages));
    } else {
      FUZZ_CHECK(TooLarge(tight.error()));
    }
  }

  const auto pdf = pdf::RenderPDF(norm, StubPicture);
  if (!pdf) {
    FUZZ_CHECK(TooLarge(pdf.error()));
    return 0;
  }
  const std::string problem = XrefProblem(*pdf);
  if (!problem.empty()) fuzz::fail(__FILE__, __LINE__, problem.c_str());
  return 0;
}
