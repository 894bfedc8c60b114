// The real agent against a store whose polls redirect to the agent's own web UI: nothing the
// store answers may quit the agent, change its settings or make it render a print. The refusal
// is reported like any failed poll, naming the target.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/agent_run.h"
#include "support/simulator.h"

namespace tarnwick::faults {
namespace {

constexpr std::string_view kPollPath = "/wp-json/tarnwick-pro/v1/device/agent/poll";

struct RedirectCase {
  const char* name;
  const char* status;
  const char* path;  // on the agent's web UI
};

void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class RedirectToAgent : public ::testing::TestWithParam<RedirectCase> {
 protected:
  TempDir dir_;
  AgentRun agent_{dir_};
};

TEST_P(RedirectToAgent, IsRefusedAndChangesNothing) {
  const RedirectCase& c = GetParam();
  // The agent starts first, so the redirect can name its port; its store comes up after it.
  const std::string store_url = "http://127.0.0.1:" + std::to_string(integration::FreePort());
  const json::Value settings = PairedSettings(store_url, integration::FreePort());
  agent_.Start(settings);
  ASSERT_TRUE(agent_.WaitForWebUI()) << agent_.Output();
  const std::string target = "http://127.0.0.1:" + std::to_string(agent_.WebPort()) + c.path;
  Simulator store(
      dir_, json::Value::array(), 2,
      {"-listen", store_url.substr(7), "-redirect-poll", target, "-redirect-status", c.status});
  ASSERT_TRUE(store.Started()) << store.Output();

  const std::string error = "poll request failed: Post \"" + store_url + std::string(kPollPath) +
                            "\": redirect to " + target +
                            " refused: it points at this agent's own web page";
  EXPECT_TRUE(agent_.WaitForLog(error)) << agent_.Log() << agent_.Output() << store.Output();
  EXPECT_TRUE(agent_.Alive());
  auto saved = json::Parse(integration::ReadFile(agent_.ConfigPath()));
  ASSERT_TRUE(saved) << integration::ReadFile(agent_.ConfigPath());
  EXPECT_EQ(saved->value("store_url", ""), store_url);
  EXPECT_EQ(saved->value("auth_token", ""), kStoreToken);
  const WebReply status = agent_.Get("/api/status");
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.body["status"].value("last_error", ""), error);
  EXPECT_EQ(agent_.Stop(), 0) << agent_.Log();
}

INSTANTIATE_TEST_SUITE_P(Attacks, RedirectToAgent,
                         ::testing::Values(RedirectCase{"Quit", "307", "/api/quit"},
                                           RedirectCase{"SaveSettings", "307", "/api/config"},
                                           RedirectCase{"RenderPreview", "302",
                                                        "/api/prints/1/preview"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tarnwick::faults
