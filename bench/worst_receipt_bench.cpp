// The worst raw receipts a store can send for a preview: 3 MB of ESC/POS bytes per hazard, each
// taken through the preview's first request (the print log, the budget, the interpreter with the
// system's fonts, the PNG file) in a process of its own. Counters: the peak resident memory above
// the receipt itself, the CPU time, the units of drawing work counted; the label is the outcome
// ("drawn, N dots high" or the error the page gets with its 422). The last cases send 24 first
// requests at once for five prints of a receipt. Run in a Release build:
//   build/bench/worst_receipt_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "forked_measure.h"
#include "poller/print_log.h"
#include "ticket_preview/budget.h"
#include "ticket_preview/freetype_fonts.h"
#include "ticket_preview/preview_testing.h"
#include "ticket_preview/ticket_preview.h"
#include "webui/print_preview.h"

namespace tarnwick {
namespace {

using ticket_preview::testing::Bytes;

constexpr std::size_t kReceiptSize = 3 << 20;

// `head`, then `next(i)` for i = 0, 1, ... while the receipt stays within 3 MB.
std::string Filling(std::string head, const std::function<std::string(int)>& next) {
  for (int i = 0;; ++i) {
    std::string more = next(i);
    if (head.size() + more.size() > kReceiptSize) return head;
    head += more;
  }
}

std::string Each(const std::string& item) {
  return Filling("", [&](int) { return item; });
}

// Four letters from a number, so that each symbol's data is new.
std::string Tag(int i) {
  std::string s;
  for (int k = 0; k < 4; ++k, i /= 26) s.push_back(static_cast<char>('A' + i % 26));
  return s;
}

struct Case {
  const char* name;
  std::function<std::string()> build;
  int prints = 1;    // kept copies of the receipt (the log keeps at most 16 MiB of them)
  int requests = 1;  // first requests at once, spread over the prints
};

std::string ChineseOverOneAnother() {
  return Filling(Bytes({0x1C, '&'}), [](int i) {
    return Bytes({0x1B, '$', 0, 0, 0xB0 + i / 94 % 72, 0xA1 + i % 94});
  });
}

std::string BitImagesOverOneAnother() {
  return Each(Bytes({0x1B, '$', 0, 0, 0x1B, '*', 33, 64, 2}) +
              std::string(std::size_t{576} * 3, 'Z'));
}

const std::vector<Case>& Cases() {
  using ticket_preview::testing::QRCommands;
  static const std::vector<Case> all = {
      {"barcodes_wider_than_the_paper",
       [] {
         return Bytes({0x1D, 'w', 6, 0x1D, 'h', 255}) +
                Each(Bytes({0x1D, 'k', 4}) + std::string(85, 'M') + Bytes({0}));
       }},
      {"barcodes_that_fit_each_new",
       [] {
         return Filling(Bytes({0x1D, 'w', 1, 0x1D, 'h', 1, 0x1D, 'H', 2}), [](int i) {
           return ticket_preview::testing::BarcodeCommand(73, "{B" + Tag(i) + "-1024-7781");
         });
       }},
      {"qr_codes_wider_than_the_paper", [] { return Each(QRCommands(std::string(300, 'Q'), 16)); }},
      {"qr_codes_largest_each_new",
       [] {
         return Filling("",
                        [](int i) { return QRCommands(Tag(i) + std::string(2900, 'q'), 1, '0'); });
       }},
      {"big_bold_letters_over_one_another",
       [] {
         return Bytes({0x1D, '!', 0x77, 0x1B, 'E', 1, 0x1B, '-', 2}) +
                Each(Bytes({0x1B, '$', 0, 0}) + "W");
       }},
      {"chinese_characters_each_new_over_one_another", ChineseOverOneAnother},
      {"bit_images_over_one_another", BitImagesOverOneAnother},
      {"rasters_the_width_of_the_paper",
       [] {
         return Each(ticket_preview::testing::RasterCommand(
             0, 72, 1000, ticket_preview::testing::LogoData(72, 1000)));
       }},
      {"typical_receipts", [] { return Each(ticket_preview::testing::TypicalReceipt()); }},
      {"24_requests_for_5_prints_of_chinese_characters", ChineseOverOneAnother, 5, 24},
      {"24_requests_for_5_prints_of_bit_images", BitImagesOverOneAnother, 5, 24},
  };
  return all;
}

struct Report {
  double base_kib = 0, peak_kib = 0, cpu = 0, work = 0;
  char outcome[200] = {};
};

// In the child: build the receipt and keep it as a print, reset the peak, then ask for its
// preview as the page does.
Report RunCase(const Case& c) {
  Report r;
  (void)ticket_preview::SystemFonts();  // loaded once per agent, not per preview
  poller::PrintLog log;
  std::vector<std::int64_t> ids;
  ids.reserve(static_cast<std::size_t>(c.prints));
  const std::string receipt = c.build();
  for (int i = 0; i < c.prints; ++i) {
    ids.push_back(log.Add(poller::NewPrint{.job_token = "job-" + std::to_string(i),
                                           .order_number = std::to_string(i),
                                           .output = "Preview",
                                           .kind = poller::PrintKind::EscPos,
                                           .payload = receipt,
                                           .paper_width_mm = 80}));
  }
  std::atomic<std::int64_t> work = 0;
  webui::PrintPreviews previews([&work](std::string_view escpos, int dots,
                                        ticket_preview::PreviewBudget& budget) {
    auto png = ticket_preview::RenderTicketPNG(escpos, dots, ticket_preview::SystemFonts(), budget);
    work += budget.Work();
    return png;
  });
  r.base_kib = static_cast<double>(bench::ResetPeakKiB());
  const double cpu = bench::CpuSeconds();
  std::vector<std::thread> others;
  for (int i = 1; i < c.requests; ++i) {
    others.emplace_back([&, i] { (void)previews.Of(log, ids[i % ids.size()]); });
  }
  const auto preview = previews.Of(log, ids[0]);
  for (std::thread& t : others) t.join();
  r.cpu = bench::CpuSeconds() - cpu;
  r.peak_kib = static_cast<double>(bench::StatusKiB("VmHWM:"));
  r.work = static_cast<double>(work);
  if (!preview) {
    std::snprintf(r.outcome, sizeof r.outcome, "%s", preview.error().message.c_str());
  } else {
    const ticket_preview::MonoBitmap roll = ticket_preview::testing::DecodePNG(*(*preview)->body);
    std::snprintf(r.outcome, sizeof r.outcome, "drawn, %d dots high", roll.height);
  }
  return r;
}

void BmWorstReceipt(benchmark::State& state, const Case& c) {
  Report r;
  for (auto _ : state) {
    const std::optional<Report> got = bench::InChild([&] { return RunCase(c); });
    if (!got) return state.SkipWithError("the case's process died");
    r = *got;
  }
  state.counters["above_base_MiB"] = (r.peak_kib - r.base_kib) / 1024;
  state.counters["peak_MiB"] = r.peak_kib / 1024;
  state.counters["cpu_s"] = r.cpu;
  state.counters["work_M"] = r.work / 1e6;
  state.SetLabel(r.outcome);
}

const bool kRegistered = [] {
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& s) { BmWorstReceipt(s, c); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace tarnwick
