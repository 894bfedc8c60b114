// A job's raw payload: the store's Base64 when it decodes, else a ticket from the preview lines.
// Input layout: Base64 text, NUL, codepage, NUL, then the preview lines separated by "\n".
#include "escpos/escpos.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/text.h"
#include "escpos/raster.h"
#include "fuzz_check.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::AsText(data, size);
  const std::string_view payload = fuzz::TakeField(rest, '\0');
  const std::string_view codepage = fuzz::TakeField(rest, '\0');
  std::vector<std::string> lines;
  while (!rest.empty()) lines.emplace_back(fuzz::TakeField(rest, '\n'));

  const std::string ticket = escpos::DecodeOrBuild(payload, lines, codepage);
  const auto bytes = base64::Decode(text::TrimSpace(payload), base64::Alphabet::Standard,
                                    base64::Padding::Required);
  if (bytes && !bytes->empty()) {
    FUZZ_CHECK(ticket == *bytes);
  } else {
    FUZZ_CHECK(!ticket.empty());
    FUZZ_CHECK(ticket == escpos::DecodeOrBuild("", lines, codepage));
    // Encoding to a code page turns each character into one byte, and a line the page cannot
    // hold into a picture of at most two cells per byte: a ticket never outgrows its UTF-8 form
    // by more than the 3-byte table selection and those pictures.
    std::size_t pictures = 0;
    for (const std::string& line : lines) {
      const std::size_t pitches = line.size() * 2 * escpos::kCellWidth / escpos::kDots80mm + 1;
      const std::size_t rows = pitches * escpos::kLinePitch;
      pictures += 8 * (rows / escpos::kMaxBandRows + 1) + rows * escpos::kDots80mm / 8;
    }
    FUZZ_CHECK(ticket.size() <= escpos::DecodeOrBuild("", lines, "").size() + 3 + pictures);
  }
  return 0;
}
