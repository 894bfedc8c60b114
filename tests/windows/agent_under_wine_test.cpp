// The Windows agent (tarnwick-agent.exe) under Wine against the Linux store simulator and a fake
// receipt printer, all on 127.0.0.1: what reaches the printer, what the store is told, what the
// agent keeps in its Windows settings folder, and how a second start and a crash are met.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "support/simulator.h"
#include "windows_agent.h"

namespace tarnwick::windows {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using faults::Simulator;
using integration::FakePrinter;
using integration::ReadFile;
using integration::WaitUntil;
using integration::WriteFile;

// Bytes a text-mode path on Windows would damage: LF turned into CR LF, Ctrl-Z read as the end
// of the file, NUL and 0xFF, UTF-8.
const std::string kTicketA =
    "\x1b@Caf\xc3\xa9 \xe2\x82\xac 4.20\nline\r\n\x00\x1a\xff\n\x1dV\x42\x00"s;
const std::string kTicketB = "\x1b@\x1a\x1a end\n\n\x1dV\x42\x00"s;

json::Value RawJob(const std::string& token, const std::string& payload) {
  return {{"job_token", token},
          {"order_number", token},
          {"locale", "en"},
          {"codepage", "cp858"},
          {"escpos_base64", base64::Encode(payload)}};
}

std::size_t SuccessfulAcks(const Simulator& store) {
  std::size_t n = 0;
  for (const auto& a : store.Acks())
    n += a.value("http_status", 0) == 200 && a.value("success", false) ? 1 : 0;
  return n;
}

constexpr std::string_view kStarted = "Tarnwick Local Print Agent v";

bool OnCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

class WindowsAgentUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    const Wine& wine = SuiteWine();
    if (!wine.Missing().empty()) {
      if (OnCI()) FAIL() << wine.Missing() << " (under CI=true the Windows agent must be tested)";
      GTEST_SKIP() << wine.Missing();
    }
    ASSERT_TRUE(wine.Broken().empty()) << wine.Broken();
    ASSERT_GT(printer_.Port(), 0);
  }

  // Settings for an agent paired with `store`, printing to the fake printer.
  std::string WriteSettings(const Simulator& store) const {
    std::filesystem::create_directories(dir_ / "cfg");
    WriteFile(dir_ / "cfg/config.json",
              json::Dump(faults::PairedSettings(store.URL(), printer_.Port())));
    return WindowsPath(dir_ / "cfg/config.json");
  }

  std::string Diagnostics(const WindowsAgent& agent, const Simulator& store) const {
    return "agent log:\n" + agent.Log() + "\nagent output:\n" + agent.Output() + "\nstore:\n" +
           store.Output();
  }

  TempDir dir_;
  WindowsUser user_{dir_};
  FakePrinter printer_;
};

TEST_F(WindowsAgentUnderWine, PairedByItsSettingsFileItPrintsEachJobByteExactAndAcknowledges) {
  Simulator store(dir_, json::Value::array({RawJob("w-101", kTicketA), RawJob("w-102", kTicketB)}),
                  2);
  ASSERT_TRUE(store.Started()) << store.Output();
  WindowsAgent agent(dir_, user_, dir_ / "cfg");
  agent.Start({"-headless", "-config", WriteSettings(store)});

  ASSERT_TRUE(printer_.WaitForJobs(2)) << Diagnostics(agent, store);
  EXPECT_EQ(printer_.Jobs(), (std::vector<std::string>{kTicketA, kTicketB}));
  ASSERT_TRUE(WaitUntil([&] { return SuccessfulAcks(store) >= 2; })) << Diagnostics(agent, store);
  const auto acks = store.Acks();
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0]["job_token"], "w-101");
  EXPECT_EQ(acks[1]["job_token"], "w-102");
  for (const auto& a : acks) EXPECT_EQ(a["error"], "") << a;
  ASSERT_TRUE(agent.WaitForLog("[INFO] Printed Order #w-102 (")) << agent.Log();
  EXPECT_NE(agent.Log().find("[INFO] Printed Order #w-101 (EN, CP858, " +
                             std::to_string(kTicketA.size()) +
                             " bytes) -> TCP 127.0.0.1:" + std::to_string(printer_.Port())),
            std::string::npos)
      << agent.Log();

  // Headless: no tray icon tried, no window opened.
  EXPECT_EQ(agent.Log().find("tray"), std::string::npos) << agent.Log();
  EXPECT_TRUE(user_.BrowserStarts().empty());
  // Ctrl-C ends it in order.
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();
  EXPECT_EQ(printer_.Jobs().size(), 2u);
}

// Every acknowledgement to the first store fails, so only the printed-jobs journal knows the two
// jobs were printed when the agent is killed. The store they move to offers them again with a
// new one: the new job prints, the two are confirmed without printing.
TEST_F(WindowsAgentUnderWine, KilledAfterPrintingItPrintsNothingTwiceAfterTheRestart) {
  const json::Value first = json::Value::array({RawJob("k-1", kTicketA), RawJob("k-2", kTicketB)});
  Simulator failing(dir_, first, 2, {"-ack-fail-rate", "1"});
  ASSERT_TRUE(failing.Started()) << failing.Output();
  WindowsAgent agent(dir_, user_, dir_ / "cfg");
  const std::string config = WriteSettings(failing);
  agent.Start({"-headless", "-config", config});
  ASSERT_TRUE(printer_.WaitForJobs(2)) << Diagnostics(agent, failing);
  // The journal line is written before the acknowledgement is sent.
  ASSERT_TRUE(WaitUntil([&] { return failing.Acks().size() >= 2; })) << Diagnostics(agent, failing);
  agent.Kill();
  EXPECT_EQ(SuccessfulAcks(failing), 0u);

  TempDir other;
  json::Value again = first;
  again.push_back(RawJob("k-3", "JOB k-3\n"));
  Simulator store(other, again, 2);
  ASSERT_TRUE(store.Started()) << store.Output();
  json::Value settings = json::Parse(ReadFile(dir_ / "cfg/config.json")).value_or(json::Value());
  ASSERT_TRUE(settings.is_object()) << ReadFile(dir_ / "cfg/config.json");
  settings["store_url"] = store.URL();
  WriteFile(dir_ / "cfg/config.json", json::Dump(settings));

  const std::size_t killed_run = agent.Log().size();
  agent.Start({"-headless", "-config", config});
  ASSERT_TRUE(WaitUntil([&] { return SuccessfulAcks(store) >= 3; })) << Diagnostics(agent, store);
  EXPECT_EQ(printer_.Jobs(), (std::vector<std::string>{kTicketA, kTicketB, "JOB k-3\n"}));
  const std::string restarted = agent.Log().substr(killed_run);
  EXPECT_NE(restarted.find(" 2 printed job(s) remembered, 0 torn or corrupt line(s) skipped"),
            std::string::npos)
      << restarted;
  EXPECT_EQ(agent.CountInLog("Deduplicated already-printed job and confirmed ACK", killed_run), 2u)
      << restarted;
  EXPECT_EQ(agent.Stop(), 0) << agent.Output();
  EXPECT_EQ(printer_.Jobs().size(), 3u);
}

// Without -config the agent keeps everything in %APPDATA%\TarnwickAgent; the page pairs it with
// a code, saves the printer and the login item, and says it runs on Windows.
TEST_F(WindowsAgentUnderWine, PairedFromThePageItKeepsItsSettingsInAppData) {
  Simulator store(dir_, json::Value::array({RawJob("p-1", kTicketA)}), 2);
  ASSERT_TRUE(store.Started()) << store.Output();
  const std::string folder = user_.SettingsFolder();
  WindowsAgent agent(dir_, user_, folder);
  agent.Start({"-headless"});
  ASSERT_TRUE(agent.WaitForWebUI()) << agent.Output();

  const WebReply status = agent.Get("/api/status");
  EXPECT_EQ(status.body.value("platform", ""), "windows") << status.body;
  EXPECT_EQ(status.body["status"].value("state", ""), "unconfigured") << status.body;

  const WebReply paired =
      agent.Post("/api/pair", json::Dump({{"pairing_code", store.PairingCode()}}));
  ASSERT_EQ(paired.status, 200) << paired.body;
  EXPECT_EQ(paired.body.value("paired_name", ""), "Front Counter (Simulator)") << paired.body;

  const auto save = [&](bool autostart) {
    return agent.Post("/api/config", json::Dump({{"store_url", store.URL()},
                                                 {"auth_token", ""},
                                                 {"output_mode", "lan_9100"},
                                                 {"lan_host", "127.0.0.1"},
                                                 {"lan_port", printer_.Port()},
                                                 {"poll_interval_sec", 2},
                                                 {"autostart", autostart},
                                                 {"ui_lang", "zh"}}));
  };
  const WebReply saved = save(true);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_FALSE(saved.body.contains("warning")) << saved.body;
  ASSERT_TRUE(printer_.WaitForJobs(1)) << Diagnostics(agent, store);
  EXPECT_EQ(printer_.Jobs(), std::vector<std::string>{kTicketA});
  ASSERT_TRUE(WaitUntil([&] { return SuccessfulAcks(store) >= 1; })) << Diagnostics(agent, store);

  const auto file = json::Parse(ReadFile(folder + "/config.json"));
  ASSERT_TRUE(file.has_value()) << ReadFile(folder + "/config.json");
  EXPECT_EQ(file->value("store_url", ""), store.URL());
  EXPECT_EQ(file->value("auth_token", ""), faults::kStoreToken);
  EXPECT_EQ(file->value("output_mode", ""), "lan_9100");
  EXPECT_EQ(file->value("lan_port", 0), printer_.Port());
  EXPECT_EQ(file->value("ui_lang", ""), "zh");
  EXPECT_EQ(file->value("autostart", false), true);
  // Everything else lives beside it; no temporary file is left by the replacing write.
  for (const char* name : {"agent.log", "ui-key", "ui-address", "printed-jobs.journal"})
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

  // The login item: the program's quoted path with -minimized, gone again with autostart off.
  const std::vector<std::string> query = {"reg", "query",
                                          "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                          "/v", "TarnwickAgent"};
  std::string run_value;
  ASSERT_EQ(SuiteWine().Run(query, user_.Env(), &run_value), 0) << run_value;
  EXPECT_NE(run_value.find("tarnwick-agent.exe\" -minimized"), std::string::npos) << run_value;
  ASSERT_EQ(save(false).status, 200);
  EXPECT_NE(SuiteWine().Run(query, user_.Env()), 0);

  EXPECT_EQ(agent.Stop(), 0) << agent.Output();
}

// A desktop start (no -headless, no -config) holds the lock in the settings folder: a second
// start opens the running agent's page with a fresh code and ends. A killed agent leaves no lock.
TEST_F(WindowsAgentUnderWine, ASecondStartOpensTheRunningAgentsPageAndEnds) {
  WindowsAgent agent(dir_, user_, user_.SettingsFolder());
  agent.Start({});
  ASSERT_TRUE(agent.WaitForWebUI()) << agent.Output();
  ASSERT_TRUE(WaitUntil([&] { return user_.BrowserStarts().size() >= 1; })) << agent.Log();

  std::string second_output;
  EXPECT_EQ(SuiteWine().Run({SuiteWine().AgentExe()}, user_.Env(), &second_output, 60s), 0)
      << second_output;
  ASSERT_TRUE(WaitUntil([&] { return user_.BrowserStarts().size() >= 2; })) << agent.Log();
  const auto starts = user_.BrowserStarts();
  ASSERT_EQ(starts.size(), 2u);
  const std::string page = "--app=http://127.0.0.1:" + std::to_string(agent.WebPort()) + "/?code=";
  const std::string profile =
      " --window-size=1020,780 --user-data-dir=" + WindowsPath(dir_ / "local") +
      "\\TarnwickAgent\\browser-profile";
  for (const auto& start : starts) {
    EXPECT_TRUE(start.starts_with(page)) << start;
    EXPECT_TRUE(start.ends_with(profile)) << start;
  }
  EXPECT_NE(starts[0], starts[1]);  // each window gets a code of its own
  // The second start ran no agent of its own.
  EXPECT_EQ(agent.CountInLog(kStarted), 1u) << agent.Log();
  EXPECT_EQ(agent.Get("/api/status").status, 200);

  agent.Kill();
  WindowsAgent next(dir_, user_, user_.SettingsFolder(), "next");
  next.Start({"-minimized"});
  ASSERT_TRUE(next.WaitForWebUI()) << next.Output() << next.Log();
  EXPECT_EQ(next.CountInLog(kStarted), 2u) << next.Log();
  EXPECT_EQ(user_.BrowserStarts().size(), 2u);  // -minimized opens no window
  EXPECT_EQ(next.Stop(), 0) << next.Output();
  EXPECT_FALSE(SuiteWine().ReachedLinuxBrowser());
}

}  // namespace
}  // namespace tarnwick::windows
