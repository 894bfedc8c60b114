// Command-line options of tarnwick-store-sim. Options are written -name value or -name=value
// (a second leading dash is accepted); every option takes a value except -help.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::storesim {

struct Options {
  std::string listen = "127.0.0.1:8787";  // host:port; port 0 picks a free port
  std::string token;                      // empty: a random token is made at start
  std::string jobs_path;                  // JSON array of job records; empty: no jobs
  std::string printer_name = "Front Counter (Simulator)";
  std::int64_t interval_sec = 5;  // polling_interval_sec asked of the agent
  std::int64_t fail_polls = 0;    // the next N authorised polls fail
  int fail_status = 500;
  std::string fail_body;     // empty: a JSON error document
  double ack_fail_rate = 0;  // fraction of acknowledgements answered 500
  double ack_cut_rate = 0;   // fraction whose 500 reply is cut off half-way
  std::uint64_t seed = 1;
  std::int64_t delay_ms = 0;       // added before every reply
  std::string ack_log_path;        // one JSON line per acknowledgement
  std::string ready_file;          // gets the listen URL once the port is bound
  std::string redeliver = "none";  // "none", "failed" or "all": completed jobs handed out again
  std::string malformed_jobs = "refuse";  // "offer": hand out records without a usable token too
  std::string redirect_poll;              // every authorised poll is redirected here; empty: none
  int redirect_status = 307;
  bool help = false;

  // Filled by ParseOptions from `listen`.
  std::string host;
  int port = 0;
};

// Parses the arguments after the program name. Errors read like "flag provided but not
// defined: -x" or "invalid value "abc" for flag -interval: ...".
Result<Options> ParseOptions(std::span<const std::string_view> args);

// The usage text printed for -help and after an option error.
std::string Usage();

}  // namespace tarnwick::storesim
