// The worst print documents a store can send in one poll reply (at most 4 MiB), each taken
// through the real driver-mode path in a process of its own: JSON decode, the CUPS driver spooler
// (normalise, plan, PDF) and lp, a stand-in on PATH that reads the PDF and exits; logos come
// through the real fetcher, cache and PNG decoder from an in-memory HTTP client. Two kinds per
// hazard: the largest document within the budget (it prints) and the same hazard filling 4 MiB
// (refused). Counters: the JSON size, the PDF size, the peak resident memory and the CPU time of
// the work (document building excluded), and the outcome as the label. Run in a Release build:
//   build/bench/worst_document_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/stop.h"
#include "document/document.h"
#include "forked_measure.h"
#include "images/image_testing.h"
#include "layout/budget.h"
#include "pictures/logo.h"
#include "spooler/cups.h"
#include "symbols/qr.h"

namespace tarnwick {
namespace {

using document::Document;
using document::IRCopy;
using document::IROp;

constexpr std::size_t kReplyLimit = 4 << 20;
constexpr std::size_t kEnvelope = 1024;  // the reply's own members around the document

IROp Op(std::string kind) {
  IROp o;
  o.op = std::move(kind);
  return o;
}

IROp Text(std::string s) {
  IROp o = Op("text");
  o.text = std::move(s);
  return o;
}

Document OneCopy(std::int64_t width_mm, std::vector<IROp> ops) {
  Document d;
  d.paper_width_mm = width_mm;
  d.copies.push_back(IRCopy{.copy_index = 1, .ops = std::move(ops)});
  return d;
}

// Repeats `item` until the document's JSON would pass 4 MiB.
Document Filling(std::int64_t width_mm, const IROp& item) {
  const std::size_t each = json::Encode(item).size() + 1;
  const std::size_t empty = json::Encode(OneCopy(width_mm, {})).size();
  return OneCopy(width_mm, std::vector<IROp>((kReplyLimit - kEnvelope - empty) / each, item));
}

// 106 bytes: the largest QR symbol (41 x 41 modules, about 840 of them dark).
IROp BigQr() {
  IROp q = Op("qr");
  q.value = "https://shop.test/orders/1024?key=" + std::string(72, 'Q');
  q.caption = "Order 1024";
  return q;
}

// How many of them fit in the command budget beside `others` commands.
std::size_t QrWithin(std::int64_t others) {
  const symbols::QRMatrix m = symbols::EncodeQR(BigQr().value);
  std::int64_t dark = 1;  // the caption
  for (int i = 0; i < m.size * m.size; ++i) dark += m.dark[static_cast<std::size_t>(i)];
  return static_cast<std::size_t>((layout::kDocumentLimits.commands - others) / dark);
}

IROp Barcode(std::size_t chars) {
  IROp b = Op("barcode");
  b.value = std::string(chars, 'A');
  return b;
}

IROp Picture(int i) {
  IROp p = Op("image");
  p.url = "http://127.0.0.1/logo-" + std::to_string(i) + ".png";
  p.max_width_pct = 100;
  return p;
}

IROp Stars() {
  IROp s = Op("divider");
  s.pattern = "stars";
  return s;
}

// Each copy fills four 4x6 pages with 40 lines of 60 characters.
Document LabelPages(std::size_t copies) {
  Document d;
  d.paper_size = "4x6in";
  std::vector<IROp> lines(160, Text(std::string(60, 'n')));
  d.copies.assign(copies, IRCopy{.copy_index = 0, .ops = lines});
  return d;
}

struct Case {
  const char* name;
  std::function<Document()> build;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> all = {
      {"qr_within", [] { return OneCopy(80, std::vector<IROp>(QrWithin(0), BigQr())); }},
      {"qr_4MiB", [] { return Filling(80, BigQr()); }},
      {"barcode_66663_within", [] { return OneCopy(80, {Barcode(66'663)}); }},
      {"barcode_4MiB", [] { return OneCopy(80, {Barcode(kReplyLimit - kEnvelope - 200)}); }},
      {"picture_4MP_thrice_within",
       [] {
         return OneCopy(80, {Picture(1), Picture(1), Picture(1)});
       }},
      {"pictures_200_distinct",
       [] {
         std::vector<IROp> ops;
         ops.reserve(200);
         for (int i = 0; i < 200; ++i) ops.push_back(Picture(i));
         return OneCopy(80, ops);
       }},
      {"word_421k_1000mm_within", [] { return OneCopy(1000, {Text(std::string(421'000, 'i'))}); }},
      {"word_4MiB_1000mm",
       [] { return OneCopy(1000, {Text(std::string(kReplyLimit - 2048, 'i'))}); }},
      {"text_3MiB_80mm_within",
       [] {
         std::string t;
         while (t.size() < (3u << 20)) t += "coffee beans ";
         return OneCopy(80, {Text(t)});
       }},
      {"text_lines_4MiB", [] { return Filling(80, Text("x")); }},
      {"stars_9990_1000mm_within", [] { return OneCopy(1000, std::vector<IROp>(9990, Stars())); }},
      {"stars_4MiB_1000mm", [] { return Filling(1000, Stars()); }},
      {"pages_1000_within", [] { return LabelPages(250); }},
      {"copies_4MiB",
       [] {
         Document d;
         d.paper_size = "4x6in";
         d.copies.resize((kReplyLimit - kEnvelope) / (json::Encode(IRCopy{}).size() + 1));
         return d;
       }},
      {"everything_at_once_within",
       [] {
         Document d = OneCopy(1000, {Picture(1), Text(std::string(421'000, 'i'))});
         // The word's 356 lines and the picture leave room for the rest in QR codes.
         d.copies[0].ops.resize(d.copies[0].ops.size() + QrWithin(357), BigQr());
         return d;
       }},
  };
  return all;
}

// A 2048 x 2048 logo (4 megapixels, the decoder's limit) busy enough that its PDF image is large
// while its PNG file stays under the 2 MiB download limit.
const std::string& LogoPng() {
  static const std::string png = [] {
    std::vector<images::testing::RGBA8> px(2048uz * 2048);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < px.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      const auto v = static_cast<std::uint8_t>((i % 2048) / 8 * 16 + ((seed >> 24) & 1));
      px[i] = {v, v, v, 255};
    }
    return images::testing::EncodePng(2048, 2048, px);
  }();
  return png;
}

class MemoryClient final : public http::Client {
 public:
  Result<http::Response> Do(StopToken, const http::Request& request) override {
    http::Response r;
    r.status = 200;
    r.body = LogoPng();
    r.truncated = r.body.size() > request.body_limit;
    return r;
  }
};

// Hands every command to the real runner and keeps the size of what went to lp.
class MeasuringRunner final : public process::Runner {
 public:
  process::Outcome Run(const process::Command& command) override {
    bytes = command.input.size();
    return process::SystemRunner().Run(command);
  }
  std::size_t bytes = 0;
};

struct Report {
  double json_bytes = 0, pdf_bytes = 0, base_kib = 0, peak_kib = 0, cpu = 0;
  char outcome[200] = {};
};

// In the child: build the JSON, drop everything else, reset the peak, then do the real work.
Report RunCase(const Case& c) {
  Report r;
  std::string json = json::Encode(c.build());
  r.base_kib = static_cast<double>(bench::ResetPeakKiB());
  r.json_bytes = static_cast<double>(json.size());
  const double cpu = bench::CpuSeconds();

  Document doc;
  Result<void> decoded = json::Decode(json, doc);
  std::string().swap(json);
  Result<void> printed = decoded;
  std::size_t sent = 0;
  if (decoded) {
    pictures::LogoFetcher fetcher(std::make_shared<MemoryClient>());
    MeasuringRunner runner;
    spooler::QueueDocumentSpooler spooler(
        "Bench", runner, [&](const pictures::LogoContext& ctx, std::string_view url) {
          return fetcher.Fetch(ctx, url);
        });
    const document::NormalizedDocument normalized = document::Normalize(std::move(doc));
    printed = spooler
                  .Print({.name = "Worst",
                          .bytes = {},
                          .document = [&] { return normalized; },
                          .document_name = {}})
                  .status;
    sent = runner.bytes;
  }
  r.cpu = bench::CpuSeconds() - cpu;
  r.peak_kib = static_cast<double>(bench::StatusKiB("VmHWM:"));
  r.pdf_bytes = static_cast<double>(sent);
  std::snprintf(r.outcome, sizeof r.outcome, "%s",
                printed ? "printed" : printed.error().message.c_str());
  return r;
}

std::filesystem::path FakeLp() {
  static const std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/tarnwick-worst-XXXXXX";
    std::filesystem::path d = mkdtemp(tmpl);
    std::ofstream(d / "lp") << "#!/bin/sh\nexec cat >/dev/null\n";
    std::filesystem::permissions(d / "lp", std::filesystem::perms::owner_all);
    return d;
  }();
  return dir;
}

void BmWorst(benchmark::State& state, const Case& c) {
  const std::string path = FakeLp().string() + ":" + std::getenv("PATH");
  (void)LogoPng();  // made once, before the fork
  Report r;
  for (auto _ : state) {
    const std::optional<Report> got = bench::InChild([&] {
      setenv("PATH", path.c_str(), 1);
      return RunCase(c);
    });
    if (!got) return state.SkipWithError("the case's process died");
    r = *got;
  }
  state.counters["json_KiB"] = r.json_bytes / 1024;
  state.counters["pdf_KiB"] = r.pdf_bytes / 1024;
  state.counters["base_MiB"] = r.base_kib / 1024;
  state.counters["peak_MiB"] = r.peak_kib / 1024;
  state.counters["cpu_s"] = r.cpu;
  state.SetLabel(r.outcome);
}

const bool kRegistered = [] {
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& s) { BmWorst(s, c); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace tarnwick
