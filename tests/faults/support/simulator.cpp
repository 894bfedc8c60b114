/*
 * Drives the store simulator through files, its output and one HTTP endpoint. The constructor
 * writes the jobs file, starts the process and waits for the ready file, whose text becomes url_;
 * if the start or the wait fails, url_ stays empty and Started() is false. The other methods fetch
 * their answer afresh on each call. The TempDir is held by reference and must outlive the
 * Simulator.
 */
#include "support/simulator.h"

#include <httplib.h>

#include <sstream>

#include "base/base64.h"
#include "base/text.h"
#include "support/agent_run.h"

#ifndef TARNWICK_STORE_SIM_BINARY
#define TARNWICK_STORE_SIM_BINARY ""
#endif

namespace tarnwick::faults {

using integration::ReadFile;

Simulator::Simulator(const integration::TempDir& dir, const json::Value& jobs, int interval_sec,
                     std::vector<std::string> extra)
    : dir_(dir) {
  integration::WriteFile(dir_ / "jobs.json", json::Dump(jobs));
  std::vector<std::string> args = {
      "-listen",     "127.0.0.1:0",        "-token",    std::string(kStoreToken),
      "-jobs",       dir_ / "jobs.json",   "-interval", std::to_string(interval_sec),
      "-ready-file", dir_ / "store.ready", "-ack-log",  dir_ / "acks.jsonl"};
  args.insert(args.end(), extra.begin(), extra.end());
  process_ = std::make_unique<integration::Process>(
      integration::BuiltProgram(TARNWICK_STORE_SIM_BINARY, "tarnwick-store-sim"), args,
      std::vector<std::string>{}, dir_ / "store.out");
  if (!process_->Started()) return;
  if (integration::WaitUntil([&] { return !text::IsBlank(ReadFile(dir_ / "store.ready")); }))
    url_ = text::Trim(ReadFile(dir_ / "store.ready"));
}

std::vector<json::Value> Simulator::Acks() const {
  std::vector<json::Value> out;
  std::istringstream lines(ReadFile(dir_ / "acks.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    // A line caught half-written does not parse; it is left out now and turns up on a later call.
    if (auto v = json::Parse(line)) out.push_back(*v);
  }
  return out;
}

json::Value Simulator::State() const {
  const auto colon = url_.rfind(':');
  if (colon == std::string::npos) return nullptr;
  httplib::Client client("127.0.0.1", std::stoi(url_.substr(colon + 1)));
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(5, 0);
  const auto reply =
      client.Get("/sim/state", {{"Authorization", "Bearer " + std::string(kStoreToken)}});
  if (!reply || reply->status != 200) return nullptr;
  return json::Parse(reply->body).value_or(json::Value());
}

std::string Simulator::PairingCode() const {
  std::istringstream lines(Output());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("TKPAIR:")) return text::Trim(line);
  }
  return "";
}

std::string RawJobPayload(const std::string& token) { return "JOB " + token + "\n"; }

json::Value RawJob(const std::string& token) {
  return {{"job_token", token},
          {"order_number", token},
          {"locale", "en"},
          {"codepage", "cp437"},
          {"escpos_base64", base64::Encode(RawJobPayload(token))}};
}

}  // namespace tarnwick::faults
