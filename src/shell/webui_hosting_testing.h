// The web UI as the real tarnwick-agent program hosts it, started by a test in a private home
// with its whole environment given: the program, a keyed client of its API, and the wait for its
// listener.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/socket_handle.h"
#include "shell/agent_binary_testing.h"
#include "testing/agent_key.h"
#include "testing/child_process.h"
#include "testing/loopback.h"
#include "testing/private_home.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace tarnwick::shell {

using testing::WaitUntil;

// The agent logs its address a moment after the server task starts, not once it accepts: on a
// busy machine the first connection may come before the listen.
inline bool Accepting(int port) {
  return WaitUntil([port] {
    const platform::SocketHandle sock = testing::ConnectLoopback(port);
    if (sock != platform::kNoSocket) testing::CloseSocket(sock);
    return sock != platform::kNoSocket;
  });
}

// The agent program with `env` as its whole environment and its standard error captured, and
// its standard output when asked.
struct Agent : testing::ChildProcess {
  Agent(std::vector<std::string> args, std::vector<std::string> env,
        testing::Stream out = testing::Stream::Discard)
      : ChildProcess(kAgent, std::move(args),
                     testing::ChildOptions()
                         .WithEnv(std::move(env), testing::EnvBase::Only)
                         .WithStdout(out)) {}
};

// A loopback client of the agent's API that carries the key of the agent in `settings_folder`.
inline httplib::Client KeyedClient(int port, const std::string& settings_folder) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_default_headers({{testing::kAgentKeyHeader, testing::AgentKey(settings_folder)}});
  return cli;
}

// A private home; the programs the agent may start are looked up in <home>/bin first.
class HostingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kAgent)) << kAgent; }
  std::vector<std::string> Env() const {
    std::vector<std::string> env = testing::PrivateHomeEnv(home_);
    env.push_back("PATH=" + home_ + "/bin:/usr/bin:/bin");
    return env;
  }
  std::string ConfigDir() const { return home_ + "/xdg/TarnwickAgent"; }

  const testing::TempDir dir_{"tarnwick-hosting"};
  const std::string home_ = dir_.Str();
};

}  // namespace tarnwick::shell
