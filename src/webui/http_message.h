// The request and reply the web UI's handlers see: what they read of a request and what they set
// on a reply, in types of our own, so the router and its callers do not depend on the HTTP
// library that hosts them (webui/http_host.h).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tarnwick::webui {

// Header names compare without regard to letter case, as HTTP has it.
struct HeaderNameLess {
  bool operator()(std::string_view a, std::string_view b) const;
};
using Headers = std::multimap<std::string, std::string, HeaderNameLess>;
// Query parameters, decoded, in the order they came for each name.
using Params = std::multimap<std::string, std::string>;

struct Request {
  std::string method;  // "HEAD" is a method of its own
  std::string path;    // decoded, without the query
  Headers headers;
  Params params;
  std::string body;

  // The first value of query parameter `name`; empty when it is absent.
  std::string Param(std::string_view name) const;
};

struct Response {
  int status = -1;  // until a handler sets it
  Headers headers;
  std::string content_type;  // sent as Content-Type when set
  std::string body;

  void SetHeader(std::string name, std::string value);
  void SetContent(std::string content, std::string type);
};

using Handler = std::function<void(const Request&, Response&)>;
// Looks at a request before its body is read (`head.body` is empty); true when it has written a
// refusal into the reply and the request goes no further.
using Screen = std::function<bool(const Request& head, Response& res)>;

}  // namespace tarnwick::webui
