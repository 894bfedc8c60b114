// Jobs without a pause through the real agent, the store simulator and a network printer on
// 127.0.0.1, for TARNWICK_SOAK_SECONDS (60 by default), while a web page asks for the status
// twice a second (each status lists the system printers through a child process). The agent's
// resident memory and open files are sampled every two seconds; after a 20-second warm-up they
// must stay flat: memory grows by less than 2 MiB, the files it keeps open stay the same, and
// the short-lived ones (sockets, the listing's pipe, wake-up descriptors) stay few.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "support/agent_run.h"
#include "support/simulator.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kWarmUp = 20s;
constexpr auto kSampleEvery = 2s;
constexpr long kMostGrowthKiB = 2048;
// The web UI's listener, plus at one moment a store request, a printer connection and a status
// request with its child's pipe, and their wake-up descriptors. A leak grows past this soon.
constexpr std::size_t kMostShortLived = 10;
constexpr auto kStatusEvery = 500ms;
// Every reply of the simulator waits this long: about 40 jobs a second, enough to show a leak
// per job without starving the other tests of the machine's cores.
constexpr int kReplyDelayMs = 20;
constexpr int kJobsPerSecond = 40;

std::chrono::seconds SoakDuration() {
  const char* text = std::getenv("TARNWICK_SOAK_SECONDS");
  const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return std::chrono::seconds(n >= 30 ? n : 60);
}

// Sockets, pipes and event descriptors come and go with each request; everything else stays.
bool ShortLived(const std::string& target) {
  return target.starts_with("socket:") || target.starts_with("pipe:") ||
         target.starts_with("anon_inode:");
}

struct Sample {
  std::chrono::seconds at{0};
  long rss_kib = 0;
  std::multiset<std::string> kept;
  std::size_t short_lived = 0;
  std::size_t printed = 0;
};

TEST(Soak, MemoryAndOpenFilesStayFlatUnderSteadyJobs) {
  const auto duration = SoakDuration();
  TempDir dir;
  integration::FakePrinter printer;
  ASSERT_GT(printer.Port(), 0);
  // More jobs than the agent can take in the time: the store never runs dry.
  json::Value jobs = json::Value::array();
  const long total = static_cast<long>(duration.count()) * kJobsPerSecond * 2;
  for (long i = 0; i < total; ++i) jobs.push_back(RawJob("soak-" + std::to_string(i)));
  Simulator store(dir, jobs, 2, {"-delay-ms", std::to_string(kReplyDelayMs)});
  ASSERT_TRUE(store.Started()) << store.Output();
  AgentRun agent(dir);
  // ASan holds freed blocks in a quarantine of up to 256 MiB before reusing them, which reads
  // as growth here; without it, memory is reused as in a release build (which ignores this).
  agent.Start(PairedSettings(store.URL(), printer.Port()), {},
              {"ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
  ASSERT_TRUE(agent.WaitForWebUI()) << agent.Output();
  std::atomic<int> status_requests{0}, status_failures{0};
  Thread page([&](StopToken stop) {
    while (!stop.stop_requested()) {
      ++status_requests;
      if (agent.Get("/api/status").status != 200) ++status_failures;
      std::this_thread::sleep_for(kStatusEvery);
    }
  });

  std::vector<Sample> samples;
  const auto start = Clock::now();
  for (auto next = start; next - start <= duration; next += kSampleEvery) {
    std::this_thread::sleep_until(next);
    ASSERT_TRUE(agent.Alive()) << agent.Output();
    Sample s;
    s.at = std::chrono::duration_cast<std::chrono::seconds>(next - start);
    s.rss_kib = ResidentKiB(agent.Pid()).value_or(0);
    for (const auto& f : OpenFiles(agent.Pid())) {
      if (ShortLived(f)) {
        ++s.short_lived;
      } else {
        s.kept.insert(f);
      }
    }
    s.printed = printer.Jobs().size();
    samples.push_back(std::move(s));
  }
  page.request_stop();
  page.join();
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();
  EXPECT_EQ(status_failures, 0) << "of " << status_requests << " status requests";

  const auto warm =
      std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.at >= kWarmUp; });
  ASSERT_NE(warm, samples.end());
  const Sample& last = samples.back();
  const long growth = last.rss_kib - warm->rss_kib;
  std::size_t most_short_lived = 0;
  for (auto s = warm; s != samples.end(); ++s) {
    SCOPED_TRACE("sample at " + std::to_string(s->at.count()) + " s");
    EXPECT_EQ(s->kept, warm->kept);
    EXPECT_LE(s->short_lived, kMostShortLived);
    most_short_lived = std::max(most_short_lived, s->short_lived);
  }
  EXPECT_LT(growth, kMostGrowthKiB);
  const double seconds = static_cast<double>((last.at - warm->at).count());
  EXPECT_GT(last.printed - warm->printed, 0u) << "no jobs went through after the warm-up";

  std::cout << "soak: " << duration.count() << " s, " << last.printed << " jobs printed ("
            << static_cast<double>(last.printed - warm->printed) / seconds
            << " jobs/s after warm-up)\n"
            << "soak: resident memory " << warm->rss_kib << " KiB at " << warm->at.count() << " s, "
            << last.rss_kib << " KiB at " << last.at.count() << " s (growth " << growth
            << " KiB, limit " << kMostGrowthKiB << ")\n"
            << "soak: open files kept " << warm->kept.size() << " throughout, short-lived at most "
            << most_short_lived << " (limit " << kMostShortLived << "), " << status_requests
            << " status requests\n";
  for (const auto& s : samples)
    std::cout << "soak: t=" << s.at.count() << "s rss=" << s.rss_kib
              << "KiB fds=" << s.kept.size() + s.short_lived << " printed=" << s.printed << "\n";

  // Nothing printed twice.
  const auto printed = printer.Jobs();
  const std::set<std::string> distinct(printed.begin(), printed.end());
  EXPECT_EQ(distinct.size(), printed.size());
}

}  // namespace
}  // namespace tarnwick::faults
