// The poller's hot paths: decoding a full poll reply, one job from decoded record to the bytes
// an output takes (with and without the printed-jobs journal on a real file), the journal's
// append + flush alone, and a raw job over loopback TCP beside a bare connect + write + close of
// the same payload (the floor the job path cannot beat).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "base/base64.h"
#include "base/json.h"
#include "base/stop.h"
#include "log/log.h"
#include "poller/poller.h"
#include "poller/print_journal.h"
#include "poller/testing.h"
#include "spooler/preview.h"
#include "spooler/tcp.h"
#include "testing/loopback.h"

namespace tarnwick::poller {
namespace {

using Output = Result<std::unique_ptr<spooler::Spooler>>;

// A realistic receipt: 30 preview lines, an 812-byte ESC/POS payload and a small print IR.
json::Value SampleJob(int i) {
  json::Value lines = json::Value::array();
  for (int l = 0; l < 30; ++l) lines.push_back("  1x Artisan Coffee Beans (500g)      12.50 EUR");
  json::Value ops = json::Value::array();
  for (int o = 0; o < 20; ++o)
    ops.push_back({{"op", "columns"}, {"left", "Item"}, {"right", "9.99"}});
  return {{"job_token", "job-" + std::to_string(i)},
          {"order_id", 1000 + i},
          {"order_number", std::to_string(1000 + i)},
          {"locale", "en"},
          {"paper_size", "80mm"},
          {"paper_width_mm", 80},
          {"codepage", "cp858"},
          {"render_mode", "raw"},
          {"escpos_base64", base64::Encode(std::string(812, 'A'))},
          {"preview_lines", lines},
          {"print_ir", {{"paper_size", "80mm"}, {"copies", {{{"copy_index", 1}, {"ops", ops}}}}}}};
}

std::string FiveJobReply() {
  json::Value jobs = json::Value::array();
  for (int i = 0; i < 5; ++i) jobs.push_back(SampleJob(i));
  return json::Dump({{"printer_id", 3},
                     {"printer_name", "Front Desk"},
                     {"polling_interval_sec", 5},
                     {"jobs", jobs},
                     {"server_time_utc", "2026-12-20T06:00:00Z"}});
}

AgentJob DecodedJob() { return DecodePollReply(FiveJobReply())->jobs.front().job; }

// A folder on the disk the settings live on (not a RAM disk), removed afterwards.
class DiskDir {
 public:
  DiskDir() {
    const char* base = std::getenv("TARNWICK_BENCH_DIR");
    std::string pattern =
        std::string(base != nullptr ? base : "/var/tmp") + "/tarnwick-bench-XXXXXX";
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~DiskDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

void QuietLog() { log::SetSinks(false, -1); }

void BmDecodeFiveJobPoll(benchmark::State& state) {
  const std::string body = FiveJobReply();
  for (auto _ : state) {
    auto reply = DecodePollReply(body);
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BmDecodeFiveJobPoll);

// The same reply parsed into a JSON tree only: what the record decoding adds on top.
void BmParseFiveJobPollTreeOnly(benchmark::State& state) {
  const std::string body = FiveJobReply();
  for (auto _ : state) {
    auto value = json::Parse(body);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["reply_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BmParseFiveJobPollTreeOnly);

// A store that answers every acknowledgement with 200 at once and keeps nothing.
class OkClient : public http::Client {
 public:
  Result<http::Response> Do(StopToken, const http::Request&) override {
    return http::Response{200, ""};
  }
};

struct Rig {
  Rig() { poller = Poller::New(settings, std::make_shared<OkClient>(), nullptr); }
  testing::FakeSettings settings{testing::PairedSettings()};
  std::unique_ptr<Poller> poller;
};

void BmProcessJobToPreview(benchmark::State& state) {
  QuietLog();
  Rig rig;
  AgentJob job = DecodedJob();
  const config::Config settings = rig.settings.Get();
  std::int64_t n = 0;
  for (auto _ : state) {
    job.job_token = "job-" + std::to_string(n++);  // fresh token: printed, not deduplicated
    const Output output = spooler::NewPreviewSpooler();
    rig.poller->ProcessJob({}, output, settings, job);
  }
}
BENCHMARK(BmProcessJobToPreview)->Iterations(20000);

// The same with the printed-jobs journal: every job now waits for one append and fdatasync.
void BmProcessJobToPreviewWithJournal(benchmark::State& state) {
  QuietLog();
  DiskDir dir;
  Rig rig;
  rig.poller->UseJournal(dir.File(kJournalFileName));
  AgentJob job = DecodedJob();
  const config::Config settings = rig.settings.Get();
  std::int64_t n = 0;
  for (auto _ : state) {
    job.job_token = "job-" + std::to_string(n++);
    const Output output = spooler::NewPreviewSpooler();
    rig.poller->ProcessJob({}, output, settings, job);
  }
}
BENCHMARK(BmProcessJobToPreviewWithJournal)->Iterations(3000)->UseRealTime();

// One journal append with its flush to disk, the cost each printed job pays before its
// acknowledgement; every 2000 appends include a compaction, as in the agent.
void BmJournalAppendAndFlush(benchmark::State& state) {
  DiskDir dir;
  PrintJournal::Contents contents;
  auto journal = PrintJournal::Open(dir.File(kJournalFileName), SeenJobs::kCapacity, contents);
  if (!journal) {
    state.SkipWithError(journal.error().message.c_str());
    return;
  }
  SeenJobs seen;
  std::int64_t n = 0;
  for (auto _ : state) {
    const std::string key = "wc_job_7f3a9c" + std::to_string(n++);
    seen.Mark(key);
    if (!(*journal)->Append(key)) state.SkipWithError("append failed");
    if ((*journal)->CompactionDue()) (void)(*journal)->Compact(seen.Keys());
  }
}
BENCHMARK(BmJournalAppendAndFlush)->Iterations(3000)->UseRealTime();

// A loopback printer: accepts connections and counts every byte read.
class LoopbackPrinter {
 public:
  LoopbackPrinter() : listener_(128) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackPrinter() {
    stopping_ = true;
    ::shutdown(listener_.Fd(), SHUT_RDWR);  // ends the accept; the listener closes afterwards
    thread_.join();
  }
  int Port() const { return listener_.Port(); }

  // Waits until the printer has read `total` bytes since it started.
  void WaitForTotal(std::uint64_t total) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return received_ >= total; });
  }

 private:
  void Serve() {
    char buf[64 * 1024];
    while (!stopping_) {
      const int fd = ::accept(listener_.Fd(), nullptr, nullptr);
      if (fd < 0) continue;
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard lock(mu_);
        received_ += static_cast<std::uint64_t>(n);
      }
      ::close(fd);
      cv_.notify_all();
    }
  }

  tarnwick::testing::Listener listener_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t received_ = 0;
};

// The floor: connect, write the payload, close, as plainly as the system allows.
void BareSend(int port, const std::string& payload) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::size_t off = 0;
    while (off < payload.size()) {
      const ssize_t n = ::write(fd, payload.data() + off, payload.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

// Alternates the raw job path and the floor on the same listener, timing each, so the ratio is
// measured under the same conditions.
void BmRawJobToTcpVsFloor(benchmark::State& state) {
  QuietLog();
  LoopbackPrinter printer;
  Rig rig;
  AgentJob job = DecodedJob();
  config::Config settings = rig.settings.Get();
  settings.lan_host = "127.0.0.1";
  settings.lan_port = printer.Port();
  const std::string payload = std::string(812, 'A');  // what the job's Base64 decodes to

  using Clock = std::chrono::steady_clock;
  Clock::duration raw_time{}, floor_time{};
  std::uint64_t total = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    BareSend(printer.Port(), payload);
    total += payload.size();
    printer.WaitForTotal(total);
    auto t1 = Clock::now();
    job.job_token = "job-" + std::to_string(n++);
    const Output output = spooler::NewTCPSpooler(settings.lan_host, settings.lan_port);
    rig.poller->ProcessJob({}, output, settings, job);
    total += payload.size();
    printer.WaitForTotal(total);
    auto t2 = Clock::now();
    floor_time += t1 - t0;
    raw_time += t2 - t1;
  }
  const auto us = [&](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["floor_us"] = us(floor_time);
  state.counters["raw_job_us"] = us(raw_time);
  state.counters["ratio"] = us(raw_time) / us(floor_time);
}
BENCHMARK(BmRawJobToTcpVsFloor)->Iterations(3000)->UseRealTime();

}  // namespace
}  // namespace tarnwick::poller
