// A plain-http store that moved to https for good: the poller stores the new address (so it
// survives a restart), says so, and talks to the new address from then on.
#include <gtest/gtest.h>

#include <string>

#include "base/stop.h"
#include "config/config.h"
#include "poller/poller.h"
#include "poller/protocol.h"
#include "poller/testing.h"
#include "testing/temp_dir.h"

namespace tarnwick::poller {
namespace {

using testing::FakeClient;
using testing::FakeSpooler;
using testing::ForwardingSpooler;
using testing::PairedSettings;

constexpr std::string_view kOld = "http://shop.example/store";
constexpr std::string_view kNew = "https://shop.example/store";

std::string PollURL(std::string_view store) { return std::string(store) + std::string(kPollPath); }

// A poller on a real settings file paired with the old address. Its factory wraps the one printer
// member in a new ForwardingSpooler on each call, so a test counts writes there whichever output
// was used. Members are destroyed in reverse order, so the poller goes before the client, printer
// and store it was built with.
struct MovedStore : ::testing::Test {
  void SetUp() override {
    client = std::make_shared<FakeClient>();
    store = std::make_unique<config::Store>(path, PairedSettings(std::string(kOld)));
    ASSERT_TRUE(store->Update(store->Get()));  // on disk, so a reload shows what was kept
    poller = Poller::New(*store, client, [this](const config::Config&) {
      return Result<std::unique_ptr<spooler::Spooler>>(
          std::make_unique<ForwardingSpooler>(printer));
    });
  }

  // Declared before path, whose initializer reads it.
  tarnwick::testing::TempDir dir{"tarnwick-moved"};
  std::string path = (dir / "config.json").string();
  std::unique_ptr<config::Store> store;
  FakeSpooler printer{"TCP 192.168.1.50:9100"};
  std::shared_ptr<FakeClient> client;
  std::unique_ptr<Poller> poller;
  StopSource run;
};

TEST_F(MovedStore, PermanentMoveToHttpsIsStoredAndUsed) {
  // A 301 turned the poll into a GET, which the store's route refuses; the move still counts.
  client->SetHandler([](StopToken, const http::Request& r) -> Result<http::Response> {
    if (r.url == PollURL(kOld)) {
      // upgraded_to is the whole poll URL, but the address expected in the settings is kNew,
      // without the poll path.
      return http::Response{
          .status = 404, .body = R"({"code":"rest_no_route"})", .upgraded_to = PollURL(kNew)};
    }
    if (r.url == PollURL(kNew)) {
      return http::Response{
          .status = 200,
          .body = R"({"printer_name":"Shop","jobs":[{"job_token":"j1","preview_lines":["x"]}]})"};
    }
    // The acknowledgement of j1 ends up here.
    return http::Response{.status = 200, .body = ""};
  });

  poller->PollOnce(run.get_token());
  EXPECT_EQ(store->Get().store_url, kNew);
  auto reloaded = config::Load(path);
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  EXPECT_EQ((*reloaded)->Get().store_url, kNew);
  const StatusSnapshot s = poller->Snapshot();
  ASSERT_FALSE(s.recent_activity.empty());
  // The list is newest first, so back() is the oldest entry: the move is reported before anything
  // else this pass logs.
  EXPECT_EQ(s.recent_activity.back().level, "info");
  EXPECT_EQ(s.recent_activity.back().message,
            "Store address changed to https://shop.example/store: the store moved there for good");

  poller->PollOnce(run.get_token());
  const auto requests = client->Requests();
  // One poll of the old address, then a poll and an acknowledgement at the new one: the first pass
  // does not repeat its poll after the move.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].url, PollURL(kNew));
  EXPECT_EQ(requests[2].url, std::string(kNew) + std::string(kAckPath));
  EXPECT_EQ(printer.Writes().size(), 1u);
}

TEST_F(MovedStore, APairingMadeMeanwhileIsKept) {
  // The new pairing lands while the poll is still in flight, so the reply reports a move of an
  // address the settings no longer hold. Storing it would undo the pairing.
  client->SetHandler([this](StopToken, const http::Request&) -> Result<http::Response> {
    // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this lambda
    // must return a response.
    EXPECT_TRUE(config::Pair(*store, "https://other.example", "tok-2"));
    return http::Response{.status = 200, .body = "{}", .upgraded_to = PollURL(kNew)};
  });
  poller->PollOnce(run.get_token());
  EXPECT_EQ(store->Get().store_url, "https://other.example");
  // The move must not be announced either, as it was not applied.
  for (const auto& a : poller->Snapshot().recent_activity)
    EXPECT_EQ(a.message.find("Store address changed"), std::string::npos) << a.message;
}

}  // namespace
}  // namespace tarnwick::poller
