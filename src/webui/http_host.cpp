#include "webui/http_host.h"

#include <httplib.h>

#include <charconv>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/ip_literal.h"
#include "webui/connection.h"
#include "webui/reply.h"
#include "webui/request_guard.h"
#include "webui/socket_calls.h"

namespace tarnwick::webui {
namespace {

constexpr std::string_view kMethodNotAllowed = "method not allowed";
constexpr std::string_view kBodyTooLarge = "request body too large";
constexpr int kListenBacklog = 128;

// The library's request as the router sees it, with the body read so far.
Request FromLibrary(const httplib::Request& req, std::string body) {
  Request out;
  out.method = req.method;
  out.path = req.path;
  out.body = std::move(body);
  for (const auto& [name, value] : req.headers) out.headers.emplace(name, value);
  for (const auto& [name, value] : req.params) out.params.emplace(name, value);
  return out;
}

void ToLibrary(Response&& reply, httplib::Response& res) {
  res.status = reply.status;
  for (auto& [name, value] : reply.headers) res.set_header(name, value);
  res.body = std::move(reply.body);
  if (!reply.content_type.empty()) {
    const auto [first, last] = res.headers.equal_range("Content-Type");
    res.headers.erase(first, last);
    res.set_header("Content-Type", reply.content_type);
  }
}

void WriteLibraryText(httplib::Response& res, int status, std::string_view message) {
  Response reply;
  WriteText(reply, status, message);
  ToLibrary(std::move(reply), res);
}

// cpp-httplib's list of methods, less the ones it parses but never hands to a handler.
bool IsRoutedMethod(std::string_view method) {
  for (const std::string_view m : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (method == m) return true;
  return false;
}

std::vector<std::string_view> HeaderValues(const httplib::Request& req, const char* name) {
  std::vector<std::string_view> values;
  const auto [first, last] = req.headers.equal_range(name);  // case-insensitive map
  for (auto it = first; it != last; ++it) values.emplace_back(it->second);
  return values;
}

// A Content-Length over the limit; one that is not a plain number is left to cpp-httplib.
bool AnnouncesTooLargeBody(const httplib::Request& req) {
  for (const std::string_view value : HeaderValues(req, "Content-Length")) {
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec == std::errc::result_out_of_range) return true;
    if (ec == std::errc() && end == value.data() + value.size() && length > kMaxRequestBodyBytes)
      return true;
  }
  return false;
}

// The refusals that come before any body is read: other sites, methods no route takes, bodies
// over the limit, and whatever the screen refuses. Returns the status written to `res`, or 0
// when the request may go on.
int RefuseEarly(const Screen& screen, const httplib::Request& req, httplib::Response& res) {
  if (Connection* conn = Connection::Current()) conn->HeaderDone();
  const GuardHeaders guard{.host = HeaderValues(req, "Host"),
                           .origin = HeaderValues(req, "Origin"),
                           .fetch_site = HeaderValues(req, "Sec-Fetch-Site"),
                           .method = req.method,
                           .path = req.path,
                           .fetch_mode = HeaderValues(req, "Sec-Fetch-Mode"),
                           .fetch_dest = HeaderValues(req, "Sec-Fetch-Dest")};
  if (auto verdict = CheckRequestHeaders(guard)) {
    WriteLibraryText(res, verdict->status, verdict->message);
  } else if (!IsRoutedMethod(req.method)) {
    WriteLibraryText(res, 405, kMethodNotAllowed);
  } else if (Response refusal; screen && screen(FromLibrary(req, ""), refusal)) {
    ToLibrary(std::move(refusal), res);
  } else if (AnnouncesTooLargeBody(req)) {
    WriteLibraryText(res, 413, kBodyTooLarge);
  } else {
    return 0;
  }
  return res.status;
}

// The whole request is in; the router runs unless too many requests are in progress.
void Dispatch(const Handler& router, const httplib::Request& req, std::string body,
              httplib::Response& res) {
  if (Connection* conn = Connection::Current(); conn != nullptr && !conn->Received())
    return WriteLibraryText(res, 503, "too many requests in progress");
  Response reply;
  router(FromLibrary(req, std::move(body)), reply);
  ToLibrary(std::move(reply), res);
}

// "address already in use", or a plain word when the system gave no reason.
std::string ListenErrorText(int err) {
  const std::string text = SocketErrorText(err);
  return text.empty() ? "cannot listen on this address" : text;
}

Error AddressError(std::string_view addr, std::string_view why) {
  return Error{"listen tcp: address " + std::string(addr) + ": " + std::string(why),
               ErrorKind::Invalid};
}

// cpp-httplib refuses a POST that has neither Content-Length nor Transfer-Encoding, which HTTP
// reads as an empty body (curl -X POST sends such requests). Reading the body here, only when
// one is announced, accepts them; the API reads JSON, so a multipart body is left unread. A
// chunked body is cut off at the limit.
httplib::Server::HandlerWithContentReader WithBody(Handler router) {
  return [router = std::move(router)](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
    const bool announced = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    if (!announced || req.is_multipart_form_data()) return Dispatch(router, req, req.body, res);
    std::string body;
    bool too_large = false;
    const bool read = reader([&body, &too_large](const char* data, std::size_t size) {
      if (size > kMaxRequestBodyBytes - body.size()) {
        too_large = true;
        return false;
      }
      body.append(data, size);
      return true;
    });
    const Connection* conn = Connection::Current();
    if (too_large || (conn != nullptr && conn->BodyTooLarge()))
      return WriteLibraryText(res, 413, kBodyTooLarge);
    if (!read) return WriteLibraryText(res, 400, "request body could not be read");
    Dispatch(router, req, std::move(body), res);
  };
}

// Runs a task where it is queued: the accept loop only hands each socket to the connection set,
// which gives it a thread of its own.
class InlineTaskQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// The library reads and writes a connection through its own stream type.
class ConnectionStream final : public httplib::Stream {
 public:
  explicit ConnectionStream(Connection& conn) : conn_(conn) {}
  bool is_readable() const override { return conn_.IsReadable(); }
  bool is_writable() const override { return conn_.IsWritable(); }
  ssize_t read(char* ptr, size_t size) override { return conn_.Read(ptr, size); }
  ssize_t write(const char* ptr, size_t size) override { return conn_.Write(ptr, size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    conn_.RemoteAddress(ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    conn_.LocalAddress(ip, port);
  }
  socket_t socket() const override { return conn_.Socket(); }

 private:
  Connection& conn_;
};

// cpp-httplib accepts connections and parses each request; the connections themselves (their
// threads, deadlines and limits) are ours.
class Listener : public httplib::Server {
 public:
  explicit Listener(ConnectionSet& connections) : connections_(connections) {}
  // cpp-httplib's stop() does nothing before the accept loop runs; closing the listening
  // socket directly also covers a stop that comes between Bind and Serve.
  void CloseListener();
  void SetBacklog(int backlog);
  // Reads one request from `conn`, routes it and writes the reply.
  void ServeRequest(Connection& conn);

 private:
  bool process_and_close_socket(socket_t sock) override;
  ConnectionSet& connections_;
};

}  // namespace

struct Host::Impl {
  Impl(Handler router, ConnectionLimits limits, const Screen& screen);

  ConnectionSet connections;
  Listener http;
  std::string addr;
  std::mutex mu;
  std::condition_variable finished_cv;
  bool bound = false;
  bool finished = false;
};

Result<ListenAddress> ParseListenAddress(std::string_view addr) {
  ListenAddress out;
  std::string_view port_text;
  if (addr.starts_with('[')) {
    const auto close = addr.find(']');
    if (close == std::string_view::npos)
      return std::unexpected(AddressError(addr, "missing ']' in address"));
    out.host = std::string(addr.substr(1, close - 1));
    const std::string_view rest = addr.substr(close + 1);
    if (!rest.starts_with(':'))
      return std::unexpected(AddressError(addr, "missing port in address"));
    port_text = rest.substr(1);
  } else {
    const auto colon = addr.rfind(':');
    if (colon == std::string_view::npos)
      return std::unexpected(AddressError(addr, "missing port in address"));
    const std::string_view host = addr.substr(0, colon);
    if (host.find(':') != std::string_view::npos)
      return std::unexpected(AddressError(addr, "too many colons in address"));
    out.host = host.empty() ? "0.0.0.0" : std::string(host);
    port_text = addr.substr(colon + 1);
  }
  int port = 0;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (!port_text.empty() &&
      (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535))
    return std::unexpected(AddressError(port_text, "invalid port"));
  out.port = port;
  return out;
}

bool IsLoopbackAddress(std::string_view addr) {
  auto parsed = ParseListenAddress(addr);
  if (!parsed) return false;
  const std::string& host = parsed->host;
  if (text::ToLowerASCII(host) == "localhost") return true;
  if (const auto v4 = platform::ParseIPv4Literal(host)) return (*v4)[0] == 127;
  if (const auto v6 = platform::ParseIPv6Literal(host)) {
    if (platform::IsLoopback(*v6)) return true;
    const auto mapped = platform::MappedIPv4(*v6);
    return mapped && (*mapped)[0] == 127;
  }
  return false;
}

void Listener::CloseListener() {
  const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
  if (sock == INVALID_SOCKET) return;
  ShutdownSocket(sock);
  CloseSocket(sock);
}

// Linux takes a second listen() on a listening socket as a new backlog. cpp-httplib's is 5, so a
// burst of connections would leave later ones, the page's among them, waiting for a SYN retry.
void Listener::SetBacklog(int backlog) {
  const socket_t sock = svr_sock_.load();
  if (sock != INVALID_SOCKET) SetListenBacklog(sock, backlog);
}

void Listener::ServeRequest(Connection& conn) {
  bool closed = false;
  // One request per connection. Besides keeping a stop short, this matters for the guard: a
  // refused request's body is never read, and on a kept-alive connection it would be taken for
  // the next request, past the guard's verdict.
  ConnectionStream stream(conn);
  (void)process_request(stream, /*close_connection=*/true, closed, {});
}

bool Listener::process_and_close_socket(socket_t sock) {
  PrepareConnection(sock);
  connections_.Admit(sock);
  return true;
}

Host::Impl::Impl(Handler router, ConnectionLimits limits, const Screen& screen)
    : connections(limits, [this](Connection& conn) { http.ServeRequest(conn); }),
      http(connections) {
  http.new_task_queue = [] { return new InlineTaskQueue; };
  // cpp-httplib's default is SO_REUSEPORT, which would let a second agent share the port
  // instead of failing to bind. SO_REUSEADDR only allows a quick restart.
  http.set_socket_options([](socket_t sock) { AllowQuickRebind(sock); });

  // After the header, before routing and before any body is read.
  http.set_pre_routing_handler([screen](const httplib::Request& req, httplib::Response& res) {
    return RefuseEarly(screen, req, res) != 0 ? httplib::Server::HandlerResponse::Handled
                                              : httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that waits for leave to send its body is refused before it sends it.
  http.set_expect_100_continue_handler(
      [screen](const httplib::Request& req, httplib::Response& res) {
        const int refused = RefuseEarly(screen, req, res);
        return refused != 0 ? refused : 100;
      });
  // cpp-httplib answers a method outside its own list with a bare 400 before any hook runs.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                 httplib::Response& res) {
    if (res.status != 400 || !res.body.empty() || req.method.empty() || IsRoutedMethod(req.method))
      return httplib::Server::HandlerResponse::Unhandled;
    WriteLibraryText(res, 405, kMethodNotAllowed);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        WriteLibraryText(res, 500, "internal server error");
      });

  // The router matches paths and methods itself; these only hand every request over.
  const std::string kAnyPath = "[\\s\\S]*";
  const httplib::Server::Handler handler = [router](const httplib::Request& req,
                                                    httplib::Response& res) {
    Dispatch(router, req, req.body, res);
  };
  http.Get(kAnyPath, handler);  // GET and HEAD
  http.Options(kAnyPath, handler);
  const httplib::Server::HandlerWithContentReader with_body = WithBody(std::move(router));
  http.Post(kAnyPath, with_body);
  http.Put(kAnyPath, with_body);
  http.Patch(kAnyPath, with_body);
  http.Delete(kAnyPath, with_body);
}

Host::Host(Handler router, ConnectionLimits limits, const Screen& screen)
    : impl_(std::make_unique<Impl>(std::move(router), limits, screen)) {}

Host::~Host() {
  impl_->connections.DropReceiving();
  impl_->connections.WaitIdle();
}

Result<int> Host::Bind(std::string_view addr) {
  auto parsed = ParseListenAddress(addr);
  if (!parsed) return std::unexpected(parsed.error());
  impl_->addr = std::string(addr);
  ClearSocketError();
  int port = parsed->port;
  bool ok = false;
  if (port == 0) {
    port = impl_->http.bind_to_any_port(parsed->host);
    ok = port > 0;
  } else {
    ok = impl_->http.bind_to_port(parsed->host, port);
  }
  if (!ok)
    return Fail(ErrorKind::Io,
                "listen tcp " + impl_->addr + ": bind: " + ListenErrorText(LastSocketError()));
  impl_->http.SetBacklog(kListenBacklog);
  std::lock_guard lock(impl_->mu);
  impl_->bound = true;
  return port;
}

Result<void> Host::Serve() {
  const bool orderly = impl_->http.listen_after_bind();
  const int err = LastSocketError();
  // Connections still sending their request are not requests in progress: they go at once.
  impl_->connections.DropReceiving();
  impl_->connections.WaitIdle();
  {
    std::lock_guard lock(impl_->mu);
    impl_->finished = true;
  }
  impl_->finished_cv.notify_all();
  if (!orderly)
    return Fail(ErrorKind::Io, "accept tcp " + impl_->addr + ": " + ListenErrorText(err));
  return {};
}

bool Host::Shutdown(std::chrono::milliseconds deadline) {
  impl_->http.CloseListener();
  std::unique_lock lock(impl_->mu);
  if (!impl_->bound) return true;
  return impl_->finished_cv.wait_for(lock, deadline, [this] { return impl_->finished; });
}

}  // namespace tarnwick::webui
