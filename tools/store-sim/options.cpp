/*
 * Turns the command line into a checked Options value and supplies the usage text. ParseOptions
 * walks the arguments once, looks flag names up in a table of setters, and every setter writes its
 * own field of the one Options object being built. Numeric flags go through ParseNumber and, where
 * there are limits, ParseInRange. Only after the last argument does SplitListen turn the listen
 * text into host and port, so the default address passes the same checks as a given one. The first
 * failure ends the work with an ErrorKind::Invalid error, and no Options value is returned.
 */
#include "store-sim/options.h"

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

namespace tarnwick::storesim {
namespace {

// Accepts the text only if the whole of it is one number: "5" parses, while "5s" stops at the s
// and is refused. The flag name serves only for the error message.
template <class T>
Result<T> ParseNumber(std::string_view name, std::string_view value) {
  T out{};
  bool whole = false;
  if constexpr (std::is_floating_point_v<T>) {
    // libc++ before 17 has no floating-point from_chars; strtod reads the same forms once
    // leading blanks and signs that from_chars refuses are ruled out.
    const std::string text(value);
    char* end = nullptr;
    // strtod reports a value too large for a double, such as 1e999, through errno, so errno is
    // cleared first and must still be zero afterwards.
    errno = 0;
    out = static_cast<T>(std::strtod(text.c_str(), &end));
    whole = !text.empty() && text[0] != '+' &&
            std::isspace(static_cast<unsigned char>(text[0])) == 0 && errno == 0 &&
            end == text.c_str() + text.size();
  } else {
    // For an unsigned T from_chars takes no minus sign, so -1 is refused as a seed instead of
    // wrapping round to a huge value. A number too big for T sets ec.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    whole = ec == std::errc() && end == value.data() + value.size();
  }
  if (!whole || value.empty())
    return Fail(ErrorKind::Invalid,
                fmt::format("invalid value \"{}\" for flag -{}: not a number", value, name));
  return out;
}

// Both limits are inclusive. out is written only once the value has passed, so a refused value
// leaves the field as it was.
template <class T>
Result<void> ParseInRange(std::string_view name, std::string_view value, T lo, T hi, T& out) {
  auto n = ParseNumber<T>(name, value);
  if (!n) return std::unexpected(n.error());
  if (*n < lo || *n > hi)
    return Fail(
        ErrorKind::Invalid,
        fmt::format("invalid value \"{}\" for flag -{}: must be {} to {}", value, name, lo, hi));
  out = *n;
  return {};
}

// Only loopback addresses: the simulator hands out job data and a bearer token to anyone who asks
// with it, which must not reach the network.
Result<void> SplitListen(Options& o) {
  // The last colon splits host from port. With ":9000" the host is empty and becomes 127.0.0.1.
  const auto colon = o.listen.rfind(':');
  if (colon == std::string::npos)
    return Fail(ErrorKind::Invalid,
                fmt::format("invalid value \"{}\" for flag -listen: want host:port", o.listen));
  std::string host = o.listen.substr(0, colon);
  if (host.empty() || host == "localhost") host = "127.0.0.1";
  int a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) != 4 || a != 127 || b < 0 ||
      b > 255 || c < 0 || c > 255 || d < 0 || d > 255)
    return Fail(ErrorKind::Invalid, fmt::format("invalid value \"{}\" for flag -listen: the host "
                                                "must be a loopback address (127.x.x.x)",
                                                o.listen));
  int port = 0;
  if (auto r =
          ParseInRange<int>("listen", std::string_view(o.listen).substr(colon + 1), 0, 65535, port);
      !r)
    return r;
  o.host = host;
  o.port = port;
  return {};
}

}  // namespace

Result<Options> ParseOptions(std::span<const std::string_view> args) {
  Options o;
  using Setter = std::function<Result<void>(std::string_view)>;
  // Capturing field by reference binds to the Options member that was passed in, so the setter
  // stays valid after this lambda has returned.
  const auto text = [](std::string& field) -> Setter {
    return [&field](std::string_view v) -> Result<void> {
      field = std::string(v);
      return {};
    };
  };
  // The setters hold references into o, so the table must not outlive it. A new flag needs an
  // entry here and a line in Usage.
  const std::map<std::string, Setter, std::less<>> setters = {
      {"listen", text(o.listen)},
      {"token", text(o.token)},
      {"jobs", text(o.jobs_path)},
      {"printer-name", text(o.printer_name)},
      {"fail-body", text(o.fail_body)},
      {"ack-log", text(o.ack_log_path)},
      {"ready-file", text(o.ready_file)},
      {"interval",
       [&](std::string_view v) {
         // The type is spelled out because the limits are int literals and the field is an
         // int64_t, which would make deduction of T fail.
         return ParseInRange<std::int64_t>("interval", v, 0, 86400, o.interval_sec);
       }},
      {"fail-polls",
       [&](std::string_view v) {
         return ParseInRange<std::int64_t>("fail-polls", v, 0, 1'000'000'000, o.fail_polls);
       }},
      {"fail-status",
       [&](std::string_view v) {
         return ParseInRange<int>("fail-status", v, 100, 599, o.fail_status);
       }},
      {"ack-fail-rate",
       [&](std::string_view v) {
         return ParseInRange<double>("ack-fail-rate", v, 0.0, 1.0, o.ack_fail_rate);
       }},
      {"ack-cut-rate",
       [&](std::string_view v) {
         return ParseInRange<double>("ack-cut-rate", v, 0.0, 1.0, o.ack_cut_rate);
       }},
      {"seed",
       [&](std::string_view v) -> Result<void> {
         auto n = ParseNumber<std::uint64_t>("seed", v);
         if (!n) return std::unexpected(n.error());
         o.seed = *n;
         return {};
       }},
      {"redeliver",
       [&](std::string_view v) -> Result<void> {
         if (v != "none" && v != "failed" && v != "all")
           return Fail(
               ErrorKind::Invalid,
               fmt::format("invalid value \"{}\" for flag -redeliver: want none, failed or all",
                           v));
         o.redeliver = std::string(v);
         return {};
       }},
      {"malformed-jobs",
       [&](std::string_view v) -> Result<void> {
         if (v != "refuse" && v != "offer")
           return Fail(
               ErrorKind::Invalid,
               fmt::format("invalid value \"{}\" for flag -malformed-jobs: want refuse or offer",
                           v));
         o.malformed_jobs = std::string(v);
         return {};
       }},
      {"delay-ms",
       [&](std::string_view v) {
         return ParseInRange<std::int64_t>("delay-ms", v, 0, 600'000, o.delay_ms);
       }},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-')
      return Fail(ErrorKind::Invalid, fmt::format("unexpected argument \"{}\"", arg));
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // The first equals sign splits the argument, so --token=a=b gives the name token and the value
    // a=b. With -token= the value is present but empty, and the next argument is left alone.
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Help does not end the parsing: a mistake later on the line is still reported.
    if (name == "help" || name == "h") {
      o.help = true;
      continue;
    }
    const auto it = setters.find(name);
    if (name.empty() || it == setters.end())
      return Fail(ErrorKind::Invalid, fmt::format("flag provided but not defined: -{}", name));
    if (!value) {
      if (i + 1 >= args.size())
        return Fail(ErrorKind::Invalid, fmt::format("flag needs an argument: -{}", name));
      // The next argument is taken whatever it looks like, even with a leading dash.
      value = args[++i];
    }
    if (auto r = it->second(*value); !r) return std::unexpected(r.error());
  }
  if (auto r = SplitListen(o); !r) return std::unexpected(r.error());
  return o;
}

std::string Usage() {
  // The defaults named in this text are typed by hand and repeat the initialisers in Options, so a
  // changed default has to be changed in both places.
  return R"usage(Usage: tarnwick-store-sim [options]
A store simulator that speaks the Tarnwick agent protocol on 127.0.0.1.

  -listen host:port      address to listen on (default 127.0.0.1:8787; port 0 picks a free one)
  -token text            bearer token the agent must send (default: a random token)
  -jobs path             JSON array of job records to hand out (default: none)
  -printer-name text     printer_name in poll replies (default "Front Counter (Simulator)")
  -interval n            polling_interval_sec in poll replies (default 5)
  -fail-polls n          answer the next n authorised polls with -fail-status and -fail-body
  -fail-status code      HTTP status of a failed poll (default 500)
  -fail-body text        body of a failed poll (default a JSON error document)
  -ack-fail-rate r       answer this fraction (0 to 1) of acknowledgements with 500
  -ack-cut-rate r        cut off this fraction of acknowledgement replies half-way
  -seed n                seed of the acknowledgement failures (default 1)
  -redeliver mode        hand out acknowledged jobs again: none (default), failed or all
  -malformed-jobs mode   refuse (default) or offer job records without a usable job_token
  -delay-ms n            wait n milliseconds before every reply
  -ack-log path          append every acknowledgement as one JSON line
  -ready-file path       write the listen URL to this file once listening
  -help                  show this text
)usage";
}

}  // namespace tarnwick::storesim
