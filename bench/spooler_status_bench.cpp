// The real-time status check of a network printer: one short connection of its own, three
// requests and three answers, against a loopback printer that answers at once. Beside it the
// floor: a blocking connect, the same nine bytes out and three back, and a close, by hand.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/descriptors.h"
#include "printer_status/escpos_status.h"
#include "printer_status/status_probe.h"
#include "testing/loopback.h"

namespace tarnwick::printer_status {
namespace {

// A printer on 127.0.0.1 that answers each DLE EOT request with a "ready" byte and ignores the
// rest; one connection at a time, as a receipt printer serves them.
class AnsweringPrinter {
 public:
  AnsweringPrinter() : listener_(128) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~AnsweringPrinter() {
    stopping_ = true;
    ::shutdown(listener_.Fd(), SHUT_RDWR);  // ends the accept; the listener closes afterwards
    thread_.join();
  }
  int Port() const { return listener_.Port(); }

 private:
  void Serve() {
    while (!stopping_) {
      const int conn = platform::AcceptConnection(listener_.Fd());
      if (conn < 0) continue;
      char buf[256];
      int seen = 0;  // bytes of the current DLE EOT n
      for (;;) {
        const ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) break;
        char answers[sizeof buf];
        std::size_t count = 0;
        for (ssize_t i = 0; i < n; ++i) {
          const char c = buf[i];
          seen = (seen == 0 && c == '\x10')   ? 1
                 : (seen == 1 && c == '\x04') ? 2
                 : seen == 2                  ? 3
                                              : 0;
          if (seen == 3) {
            answers[count++] = '\x12';
            seen = 0;
          }
        }
        if (count > 0) [[maybe_unused]]
          auto w = ::send(conn, answers, count, MSG_NOSIGNAL);
      }
      ::close(conn);
    }
  }

  tarnwick::testing::Listener listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

void BmStatusCheck(benchmark::State& state) {
  AnsweringPrinter printer;
  for (auto _ : state) {
    const PrinterStatus s = ProbePrinterStatus("127.0.0.1", printer.Port());
    if (s.state != PrinterState::Ready) state.SkipWithError(s.detail.c_str());
  }
}
BENCHMARK(BmStatusCheck)->UseRealTime();

int ConnectLoopback(int port) {
  const int fd = platform::OpenSocket(AF_INET, SOCK_STREAM);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return fd;
}

// Blocking connect, nine bytes out, three back, close: what a status check cannot beat.
void BmFloorRequestAnswer(benchmark::State& state) {
  AnsweringPrinter printer;
  for (auto _ : state) {
    const int fd = ConnectLoopback(printer.Port());
    ::send(fd, kRealtimeStatusRequests.data(), kRealtimeStatusRequests.size(), MSG_NOSIGNAL);
    char got[3];
    std::size_t have = 0;
    while (have < sizeof got) {
      const ssize_t n = ::recv(fd, got + have, sizeof got - have, 0);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(have);
  }
}
BENCHMARK(BmFloorRequestAnswer)->UseRealTime();

}  // namespace
}  // namespace tarnwick::printer_status
