// Test-only helpers for PDF files: a small reader that follows the xref table, stream inflation,
// and the external oracles (qpdf, pdftotext, pdftoppm + zbarimg) run on a temporary file.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "process/process.h"
#include "testing/temp_dir.h"

namespace tarnwick::pdf::testing {

struct ParsedPDF {
  std::map<std::int64_t, std::string>
      bodies;             // object number -> body between "obj\n" and "\nendobj"
  std::int64_t size = 0;  // trailer /Size
  std::int64_t root = 0;  // trailer /Root
  std::string error;      // empty when every offset checked out
};

inline std::int64_t ParseInt(std::string_view s) {
  std::int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Reads the file through startxref and the xref table only, checking that each entry points at
// the first byte of "N 0 obj\n" and that startxref points at "xref".
inline ParsedPDF ParsePdf(std::string_view pdf) {
  ParsedPDF out;
  const auto sx = pdf.rfind("startxref\n");
  if (sx == std::string_view::npos) return out.error = "no startxref", out;
  const std::int64_t xref = ParseInt(pdf.substr(sx + 10));
  if (pdf.substr(static_cast<std::size_t>(xref), 5) != "xref\n") {
    return out.error = "startxref does not point at xref", out;
  }
  std::size_t pos = static_cast<std::size_t>(xref) + 5;
  const std::size_t line_end = pdf.find('\n', pos);
  const std::string_view header = pdf.substr(pos, line_end - pos);  // "0 N"
  const std::int64_t count = ParseInt(header.substr(header.find(' ') + 1));
  pos = line_end + 1;
  if (pdf.substr(pos, 20) != "0000000000 65535 f \n") return out.error = "bad free entry", out;
  pos += 20;
  for (std::int64_t n = 1; n < count; ++n, pos += 20) {
    const std::string_view entry = pdf.substr(pos, 20);
    if (entry.size() != 20 || entry.substr(10) != " 00000 n \n") {
      return out.error = "bad entry " + std::to_string(n), out;
    }
    const auto offset = static_cast<std::size_t>(ParseInt(entry.substr(0, 10)));
    const std::string open = std::to_string(n) + " 0 obj\n";
    if (pdf.substr(offset, open.size()) != open) {
      return out.error = "offset of object " + std::to_string(n) + " is off", out;
    }
    const std::size_t start = offset + open.size();
    const std::size_t end = pdf.find("\nendobj\n", start);
    out.bodies[n] = std::string(pdf.substr(start, end - start));
  }
  if (pdf.substr(pos, 8) != "trailer\n") return out.error = "no trailer after xref", out;
  const std::string_view trailer = pdf.substr(pos);
  out.size = ParseInt(trailer.substr(trailer.find("/Size ") + 6));
  out.root = ParseInt(trailer.substr(trailer.find("/Root ") + 6));
  return out;
}

// The inflated data of a Flate stream object body.
inline std::string StreamData(std::string_view body) {
  const auto begin = body.find("stream\n");
  const auto end = body.rfind("\nendstream");
  if (begin == std::string_view::npos || end == std::string_view::npos) return {};
  const std::string_view packed = body.substr(begin + 7, end - begin - 7);
  std::string out(1 << 20, '\0');
  for (;;) {
    // zlib's lengths are unsigned long: 32 bits on Windows, and these stay below 256 MiB.
    uLongf out_len = static_cast<uLongf>(out.size());
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len,
                              reinterpret_cast<const Bytef*>(packed.data()),
                              static_cast<uLong>(packed.size()));
    if (rc == Z_BUF_ERROR && out.size() < (1u << 28)) {
      out.resize(out.size() * 4);
      continue;
    }
    if (rc != Z_OK) return "<inflate error>";
    out.resize(out_len);
    return out;
  }
}

inline process::Outcome RunTool(std::string program, std::vector<std::string> args) {
  process::Command cmd;
  cmd.program = std::move(program);
  cmd.args = std::move(args);
  cmd.timeout = std::chrono::seconds(60);
  return process::Run(cmd);
}

// The oracles below (qpdf, poppler's pdftotext and pdftoppm, zbarimg) are Linux programs. The
// Windows build writes the same bytes and leaves their reading to the Linux tree.
inline bool OraclesRunHere() { return platform::Current() != platform::System::Windows; }
inline constexpr std::string_view kNoOracles = "the PDF oracles are Linux programs";

// qpdf --check; empty on success, else its report.
inline std::string QpdfCheck(std::string_view pdf) {
  const ::tarnwick::testing::TempDir dir("tarnwick-pdf");
  const auto file = dir.Write("check.pdf", pdf);
  auto out = RunTool("qpdf", {"--check", file.string()});
  if (out.status) return {};
  return out.status.error().message + ": " + out.output;
}

inline std::string PdfToText(std::string_view pdf) {
  const ::tarnwick::testing::TempDir dir("tarnwick-pdf");
  const auto file = dir.Write("text.pdf", pdf);
  auto out = RunTool("pdftotext", {"-layout", file.string(), "-"});
  return out.status ? out.output : "<pdftotext failed: " + out.output + ">";
}

// Symbols zbarimg reads from a 300 dpi rendering of the first page, as "TYPE:value" lines.
inline std::string ScanSymbols(std::string_view pdf) {
  const ::tarnwick::testing::TempDir dir("tarnwick-pdf");
  const auto file = dir.Write("scan.pdf", pdf);
  const auto prefix = (dir.Path() / "page").string();
  auto render = RunTool("pdftoppm", {"-r", "300", "-png", "-f", "1", "-l", "1", "-singlefile",
                                     file.string(), prefix});
  if (!render.status) return "<pdftoppm failed: " + render.output + ">";
  auto scan = RunTool("zbarimg", {"--quiet", prefix + ".png"});
  return scan.output;
}

}  // namespace tarnwick::pdf::testing
