// The HTTP client interface every outgoing request goes through (store protocol, logo downloads).
// The libcurl implementation opens a fresh connection per request, enforces a total time limit and
// a body limit, follows at most 10 redirects to http/https only, takes proxies from the
// environment and aborts at once when the caller's stop token fires. Tests substitute fakes.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/stop.h"

namespace tarnwick::http {

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The body is read up to this many bytes; the rest is not read and `truncated` is set.
  std::size_t body_limit = 4 << 20;
  // For a 2xx status the reply is returned as soon as the status line and headers are in; the
  // body is not waited for (acknowledgements need only the status). Other statuses read the body.
  bool skip_body_on_success = false;
};

struct Response {
  int status = 0;
  std::string body;
  // More bytes were offered than `body_limit`; `body` holds the first `body_limit` of them.
  bool truncated = false;
};

class Client {
 public:
  virtual ~Client() = default;
  // Sends the request. Transport failures (no connection, TLS, time limit, cancellation) are
  // errors; once the status line has arrived, a failure while reading the body keeps what was read.
  // The time limit and the stop token are errors in either phase. Error texts read
  // `Post "URL": <reason>` (a password in the URL shown as ***); a fired token gives
  // `Post "URL": context canceled`. Kinds: Timeout for the time limit, Refused for a refused
  // connection, Invalid for a header, URL or scheme refused before sending, Other for a
  // cancellation, Io for any other transport failure.
  virtual Result<Response> Do(StopToken stop, const Request& request) = 0;
};

struct ClientOptions {
  std::chrono::milliseconds timeout{15000};  // whole request, from connect to the last body byte
  // The User-Agent sent when a request sets none; empty sends the transport's own default.
  std::string default_user_agent{};
};

std::unique_ptr<Client> NewClient(ClientOptions options);

// The URL as error texts show it: a password in the user part is replaced by "***".
std::string RedactedURL(std::string_view url);

// Whether `url` parses as a URL (of any scheme), checked without any traffic, so that a request
// to it can fail before the transport with its own text: `parse "URL": <reason>` (the URL as
// RedactedURL shows it), of kind Invalid.
Result<void> CheckURL(std::string_view url);

// Once per process, before threads start (main).
void GlobalInit();

}  // namespace tarnwick::http
