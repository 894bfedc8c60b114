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
#include "fuzz_check.h"
#include "gdi/document.h"
#include "gdi/measure.h"
#include "gdi/pdf.h"
#include "gdi/planner.h"

using namespace tarnwick;

namespace {

// Inputs past this make the fuzzer measure the planner's cost per byte, not find faults.
constexpr std::size_t kMaxInput = 65536;
constexpr std::size_t kXrefEntry = 20;  // "0000000123 00000 n \n"
// Small enough that inputs of a few KiB reach every limit.
constexpr gdi::DocumentLimits kTightLimits{
    .Commands = 3000, .Pages = 8, .PicturePixels = 4096, .TextBytes = 2048, .WrapSteps = 200000};

// A small picture whose size follows the URL, so different URLs give different placements;
// URLs containing "missing" fail as an unreachable logo does.
Result<std::shared_ptr<const gdi::BGRBitmap>> stubPicture(std::string_view url) {
  if (url.find("missing") != std::string_view::npos) return Fail("logo: not found");
  std::size_t h = 1469598103u;
  for (const char c : url) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  auto bmp = std::make_shared<gdi::BGRBitmap>();
  bmp->Width = static_cast<std::int64_t>(1 + h % 48);
  bmp->Height = static_cast<std::int64_t>(1 + (h / 48) % 48);
  bmp->Stride = ((3 * bmp->Width + 3) / 4) * 4;
  bmp->Pixels.assign(static_cast<std::size_t>(bmp->Stride * bmp->Height),
                     static_cast<std::uint8_t>(h >> 16));
  return bmp;
}

bool readNumber(std::string_view s, std::size_t& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end != s.data();
}

bool at(std::string_view pdf, std::size_t pos, std::string_view text) {
  return pos <= pdf.size() && pdf.substr(pos).starts_with(text);
}

// The checks a PDF reader makes before it reads any object. Empty when they all pass.
std::string xrefProblem(std::string_view pdf) {
  if (!pdf.starts_with("%PDF-1.4\n")) return "no header";
  if (!pdf.ends_with("%%EOF\n")) return "no %%EOF";
  const std::size_t sx = pdf.rfind("\nstartxref\n");
  if (sx == std::string_view::npos) return "no startxref";
  std::size_t xref = 0;
  if (!readNumber(pdf.substr(sx + 11), xref)) return "startxref without offset";
  if (!at(pdf, xref, "xref\n0 ")) return "startxref does not point at xref";
  std::size_t pos = xref + 7;
  std::size_t count = 0;
  if (!readNumber(pdf.substr(pos), count) || count < 2) return "bad xref subsection";
  pos = pdf.find('\n', pos);
  if (pos == std::string_view::npos) return "xref subsection line not ended";
  ++pos;
  if (!at(pdf, pos, "0000000000 65535 f \n")) return "bad free entry";
  pos += kXrefEntry;
  for (std::size_t n = 1; n < count; ++n, pos += kXrefEntry) {
    if (pos + kXrefEntry > pdf.size()) return "xref cut short";
    const std::string_view entry = pdf.substr(pos, kXrefEntry);
    if (entry.substr(10) != " 00000 n \n") return "bad entry " + std::to_string(n);
    std::size_t offset = 0;
    if (!readNumber(entry.substr(0, 10), offset)) return "bad offset " + std::to_string(n);
    if (offset >= xref || !at(pdf, offset, std::to_string(n) + " 0 obj\n")) {
      return "offset of object " + std::to_string(n) + " is off";
    }
  }
  if (!at(pdf, pos, "trailer\n<< /Size " + std::to_string(count) + " ")) return "bad trailer";
  return {};
}

bool tooLarge(const Error& e) { return e.message.starts_with("document too large: "); }

// Pictures compare by content: every call of the stand-in source makes a new bitmap.
bool sameCommand(gdi::DrawCmd a, gdi::DrawCmd b) {
  if ((a.Bitmap == nullptr) != (b.Bitmap == nullptr)) return false;
  if (a.Bitmap && *a.Bitmap != *b.Bitmap) return false;
  a.Bitmap = b.Bitmap = nullptr;
  return a == b;
}

bool sameLayout(const std::vector<gdi::Page>& a, const std::vector<gdi::Page>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].CopyIndex != b[i].CopyIndex || a[i].PageIndex != b[i].PageIndex ||
        a[i].Commands.size() != b[i].Commands.size()) {
      return false;
    }
    for (std::size_t k = 0; k < a[i].Commands.size(); ++k) {
      if (!sameCommand(a[i].Commands[k], b[i].Commands[k])) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  gdi::Document doc;
  if (!json::Decode(fuzz::asText(data, size), doc)) return 0;

  const gdi::Document norm = gdi::Normalize(doc);
  FUZZ_CHECK(gdi::Normalize(norm) == norm);

  for (const gdi::PaperFeed feed : {gdi::PaperFeed::Pages, gdi::PaperFeed::Continuous}) {
    const auto pages =
        gdi::PlanDocument(0, 0, 0, 0, feed, gdi::defaultMeasurer(), stubPicture, norm);
    if (!pages) {
      FUZZ_CHECK(tooLarge(pages.error()));
      continue;
    }
    FUZZ_CHECK(!pages->empty());
    for (const gdi::Page& page : *pages) {
      for (const gdi::DrawCmd& cmd : page.Commands) {
        if (cmd.Kind == gdi::DrawCmdKind::Bitmap) FUZZ_CHECK(cmd.Bitmap != nullptr);
      }
    }
    const auto tight = gdi::PlanDocument(0, 0, 0, 0, feed, gdi::defaultMeasurer(), stubPicture,
                                         norm, kTightLimits);
    if (tight) {
      FUZZ_CHECK(sameLayout(*tight, *pages));
    } else {
      FUZZ_CHECK(tooLarge(tight.error()));
    }
  }

  const auto pdf = gdi::RenderPDF(doc, stubPicture);
  if (!pdf) {
    FUZZ_CHECK(tooLarge(pdf.error()));
    return 0;
  }
  const std::string problem = xrefProblem(*pdf);
  if (!problem.empty()) fuzz::fail(__FILE__, __LINE__, problem.c_str());
  return 0;
}
