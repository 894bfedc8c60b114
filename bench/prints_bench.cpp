// The kept prints behind the previews: keeping a print when the log is full (the oldest goes),
// listing them, and a receipt's preview on its first request (drawn) and after (kept).
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.h"
#include "poller/print_log.h"
#include "ticket_preview/preview_testing.h"
#include "webui/print_preview.h"

namespace {

using tarnwick::poller::NewPrint;
using tarnwick::poller::PrintKind;
using tarnwick::poller::PrintLog;

NewPrint ReceiptPrint(std::string payload) {
  return NewPrint{.job_token = "job-1001",
                  .order_number = "1001",
                  .output = "TCP 192.168.1.50:9100",
                  .kind = PrintKind::EscPos,
                  .payload = std::move(payload),
                  .paper_width_mm = 80};
}

// A full log: every print kept drops the oldest (by count, or by bytes for 1 MiB payloads).
void BmKeepPrintInAFullLog(benchmark::State& state) {
  const std::string payload(static_cast<std::size_t>(state.range(0)), '\x1b');
  PrintLog log;
  for (std::size_t i = 0; i < PrintLog::kMaxPrints; ++i) log.Add(ReceiptPrint(payload));
  for (auto _ : state) benchmark::DoNotOptimize(log.Add(ReceiptPrint(payload)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BmKeepPrintInAFullLog)->Arg(4 << 10)->Arg(1 << 20);

// GET /api/prints without the HTTP: the list of 20 as JSON.
void BmListPrints(benchmark::State& state) {
  PrintLog log;
  for (std::size_t i = 0; i < PrintLog::kMaxPrints; ++i) log.Add(ReceiptPrint("x"));
  for (auto _ : state) {
    tarnwick::json::Value prints = tarnwick::json::Value::array();
    for (const auto& e : log.List()) prints.push_back(tarnwick::json::ToValue(e));
    benchmark::DoNotOptimize(tarnwick::json::Dump(prints));
  }
}
BENCHMARK(BmListPrints);

// A typical receipt's first preview request draws it; each iteration keeps a new print.
void BmReceiptPreviewFirstRequest(benchmark::State& state) {
  const std::string receipt = tarnwick::ticket_preview::testing::TypicalReceipt();
  tarnwick::webui::PrintPreviews previews;
  PrintLog log;
  for (auto _ : state) {
    const std::int64_t id = log.Add(ReceiptPrint(receipt));
    benchmark::DoNotOptimize(previews.Of(log, id));
  }
}
BENCHMARK(BmReceiptPreviewFirstRequest)->Unit(benchmark::kMillisecond);

// Later requests for the same print take the kept picture.
void BmReceiptPreviewKept(benchmark::State& state) {
  tarnwick::webui::PrintPreviews previews;
  PrintLog log;
  const std::int64_t id =
      log.Add(ReceiptPrint(tarnwick::ticket_preview::testing::TypicalReceipt()));
  (void)previews.Of(log, id);
  for (auto _ : state) benchmark::DoNotOptimize(previews.Of(log, id));
}
BENCHMARK(BmReceiptPreviewKept)->Unit(benchmark::kMicrosecond);

}  // namespace
