// The libcurl client. Every hop of a request gets its own easy handle inside its own multi
// handle, whose wait also watches a descriptor that a stop makes readable, so the transfer ends
// at once. Connections are never reused. curl's own redirect following is off: each Location is
// judged by DecideRedirect before the next hop is made, and Authorization set by the caller goes
// only to the request's own host.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/stop.h"
#include "base/text.h"
#include "http/connect_error.h"
#include "http/http.h"
#include "http/http_redirect.h"
#include "platform/stop_waker.h"

namespace tarnwick::http {
namespace {

constexpr int kPollSliceMs = 1000;  // upper bound of one wait; curl shortens it to its own timers
constexpr auto kIdleWait = std::chrono::milliseconds(10);

// curl's words for a URL it cannot parse; curl_url_strerror itself is newer than the libcurl
// older Macs ship.
std::string_view URLErrorText(CURLUcode rc) {
  switch (rc) {
    case CURLUE_MALFORMED_INPUT:
      return "Malformed input to a URL function";
    case CURLUE_BAD_PORT_NUMBER:
      return "Port number was not a decimal number between 0 and 65535";
    case CURLUE_UNSUPPORTED_SCHEME:
      return "Unsupported URL scheme";
    case CURLUE_URLDECODE:
      return "URL decode error, most likely because of rubbish in the input";
    case CURLUE_OUT_OF_MEMORY:
      return "A memory function failed";
    case CURLUE_NO_HOST:
      return "No host part in the URL";
    case CURLUE_BAD_HOSTNAME:
      return "Bad hostname";
    case CURLUE_BAD_IPV6:
      return "Bad IPv6 address";
    case CURLUE_BAD_SCHEME:
      return "Bad scheme";
    case CURLUE_BAD_SLASHES:
      return "Unsupported number of slashes following scheme";
    case CURLUE_BAD_LOGIN:
      return "Bad login part";
    case CURLUE_BAD_USER:
      return "Bad user";
    case CURLUE_BAD_PASSWORD:
      return "Bad password";
    case CURLUE_BAD_PATH:
      return "Bad path";
    case CURLUE_BAD_QUERY:
      return "Bad query";
    case CURLUE_BAD_FRAGMENT:
      return "Bad fragment";
    default:
      return "Invalid URL";
  }
}
constexpr char kAllowedProtocols[] = "http,https";
constexpr std::string_view kCanceled = "context canceled";

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// "POST" -> "Post", the way the error texts name the method.
std::string MethodWord(std::string_view method) {
  std::string out = text::ToLowerASCII(method);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

bool Iequals(std::string_view a, std::string_view b) {
  return text::ToLowerASCII(a) == text::ToLowerASCII(b);
}

bool ValidHeaderText(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// State shared with curl's callbacks during one transfer.
struct Transfer {
  std::size_t limit = 0;
  std::string body;
  bool truncated = false;
  // True once the header block of the response that will be returned (not a redirect) is in.
  bool final_headers = false;
  long code = 0;
  bool has_location = false;
  std::string location;
  // The answer is a redirect: the transfer ended at its headers, its body is not wanted.
  bool redirect = false;
  // The request needs only a 2xx status: the transfer ends when such a header block is in.
  bool skip_body_on_success = false;
  bool body_skipped = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::size_t room = t->limit - t->body.size();
  if (n <= room) {
    t->body.append(data, n);
    return n;
  }
  // A short count makes curl stop with CURLE_WRITE_ERROR; the caller treats that as the end.
  t->body.append(data, room);
  t->truncated = true;
  return room;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->final_headers = false;
    t->has_location = false;
    t->location.clear();
    t->code = 0;
    const auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      long code = 0;
      for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        code = code * 10 + (line[i] - '0');
        if (code > 999) break;
      }
      t->code = code;
    }
  } else if (line.size() >= 9 && Iequals(line.substr(0, 9), "location:")) {
    t->has_location = true;
    t->location = text::TrimSpace(line.substr(9));
  } else if (line == "\r\n" || line == "\n") {
    // 1xx blocks are interim; a redirect's block ends the transfer before its body.
    if (t->code < 200) return n;
    if (IsRedirectStatus(static_cast<int>(t->code)) && t->has_location) {
      t->redirect = true;
      return 0;
    }
    t->final_headers = true;
    if (t->skip_body_on_success && t->code >= 200 && t->code < 300) {
      // A short count aborts the transfer before any body byte is read or waited for.
      t->body_skipped = true;
      return 0;
    }
  }
  return n;
}

// curl's detailed text; for a failed connect the system's reason replaces curl's generic one:
// "Failed to connect to 127.0.0.1 port 1 after 0 ms: Connection refused".
std::string Describe(CURL* h, CURLcode code, const char* errbuf) {
  std::string out = errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(code);
  long os_errno = 0;
  if (code == CURLE_COULDNT_CONNECT &&
      curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0) {
    const std::string generic = std::string(": ") + curl_easy_strerror(code);
    if (out.ends_with(generic)) out.resize(out.size() - generic.size());
    out += ": ";
    out += ConnectErrorText(os_errno);
  }
  return out;
}

// What a failed transfer means to a caller: a peer that did not answer in time, a port nobody
// listens on, or any other trouble on the way.
ErrorKind KindOf(CURL* h, CURLcode code) {
  long os_errno = 0;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::Timeout;
    case CURLE_COULDNT_CONNECT:
      if (curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK &&
          IsConnectionRefused(os_errno)) {
        return ErrorKind::Refused;
      }
      return ErrorKind::Io;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ErrorKind::Invalid;
    default:
      return ErrorKind::Io;
  }
}

// What one hop brought back: an answer, or a redirect to judge.
struct HopResult {
  Response response;
  bool redirect = false;
  std::string location;
};

void EraseHeader(Request& request, std::string_view name) {
  std::erase_if(request.headers, [&](const auto& header) { return Iequals(header.first, name); });
}

class CurlClient final : public Client {
 public:
  explicit CurlClient(ClientOptions options) : options_(std::move(options)) {}

  Result<Response> Do(StopToken stop, const Request& request) override {
    const std::string prefix =
        MethodWord(request.method) + " " + text::Quote(RedactedURL(request.url)) + ": ";
    const auto fail = [&](std::string_view why, ErrorKind kind = ErrorKind::Other) {
      return Fail(kind, prefix + std::string(why));
    };

    if (stop.stop_requested()) return fail(kCanceled);
    for (const auto& [name, value] : request.headers) {
      if (name.empty() || !ValidHeaderText(name) || name.find(':') != std::string::npos) {
        return fail("invalid header field name " + text::Quote(name), ErrorKind::Invalid);
      }
      if (!ValidHeaderText(value))
        return fail("invalid header field value for " + text::Quote(name), ErrorKind::Invalid);
    }

    // The time limit covers every hop together.
    const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
    Request hop = request;
    std::string upgraded_to;
    for (int followed = 0;; ++followed) {
      Result<HopResult> got = OneHop(stop, hop, deadline);
      if (!got) return fail(got.error().message, got.error().kind);
      if (!got->redirect) {
        got->response.upgraded_to = std::move(upgraded_to);
        return std::move(got->response);
      }
      auto step = DecideRedirect({.origin = request.url,
                                  .current = hop.url,
                                  .location = got->location,
                                  .status = got->response.status,
                                  .method = hop.method,
                                  .has_body = !hop.body.empty(),
                                  .followed = followed,
                                  .agent_address = options_.agent_address});
      if (!step) return fail(step.error().message, step.error().kind);
      if (step->permanent_upgrade) upgraded_to = step->url;
      hop.url = std::move(step->url);
      if (step->as_get) {
        hop.method = "GET";
        hop.body.clear();
        EraseHeader(hop, "Content-Type");
      }
      if (!step->same_host) EraseHeader(hop, "Authorization");
    }
  }

 private:
  // One request to one URL, without following its redirect. Errors carry the reason alone.
  Result<HopResult> OneHop(StopToken stop, const Request& request,
                           std::chrono::steady_clock::time_point deadline) {
    const auto fail = [](std::string_view why, ErrorKind kind = ErrorKind::Other) {
      return Fail(kind, std::string(why));
    };
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return fail("cannot create a transfer handle", ErrorKind::Io);

    Transfer t;
    t.limit = request.body_limit;
    t.skip_body_on_success = request.skip_body_on_success;
    char errbuf[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    const auto add_header = [&](const std::string& line) {
      curl_slist* next = curl_slist_append(headers.get(), line.c_str());
      if (next) {
        (void)headers.release();
        headers.reset(next);
      }
      return next != nullptr;
    };

    bool has_user_agent = false;
    bool has_content_type = false;
    bool has_accept = false;
    bool ok = true;
    for (const auto& [name, value] : request.headers) {
      has_user_agent |= Iequals(name, "User-Agent");
      has_content_type |= Iequals(name, "Content-Type");
      has_accept |= Iequals(name, "Accept");
      // "Name;" is curl's way of sending a header with an empty value.
      ok &= add_header(std::string(name).append(value.empty() ? ";" : ": ").append(value));
    }
    // Send exactly the caller's headers: no 100-continue wait, no form type or Accept of curl's.
    ok &= add_header("Expect:");
    if (!has_content_type) ok &= add_header("Content-Type:");
    if (!has_accept) ok &= add_header("Accept:");
    if (!ok) return fail("out of memory", ErrorKind::Io);

    // At least a millisecond, so a chain that used up the limit ends with curl's own time-out.
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now()),
                               std::chrono::milliseconds(1));
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) != CURLE_OK) {
      // A libcurl before 7.85 (as older Macs ship) knows only the bit mask form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#pragma GCC diagnostic pop
    }
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy's answer to CONNECT is not the server's answer.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    if (!has_user_agent && !options_.default_user_agent.empty()) {
      curl_easy_setopt(h, CURLOPT_USERAGENT, options_.default_user_agent.c_str());
    }
    if (request.method == "GET" && request.body.empty()) {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      if (request.method == "POST" || !request.body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      }
      if (request.method != "POST") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
    }

    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
      return fail("cannot start transfer", ErrorKind::Io);
    }
    const CURLcode code = Run(stop, multi.get());
    curl_multi_remove_handle(multi.get(), h);

    if (code == kCanceledCode) return fail(kCanceled);
    HopResult out;
    if (t.redirect || t.body_skipped) {
      out.response.status = static_cast<int>(t.code);
      out.redirect = t.redirect;
      out.location = std::move(t.location);
      return out;
    }
    // Reaching the body limit is the planned end of the read, not a failure.
    const bool limit_reached = code == CURLE_WRITE_ERROR && t.truncated;
    const bool body_cut = t.final_headers && code != CURLE_OPERATION_TIMEDOUT;
    if (code != CURLE_OK && !limit_reached && !body_cut) {
      return fail(Describe(h, code, errbuf), KindOf(h, code));
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    out.response.status = static_cast<int>(status);
    out.response.body = std::move(t.body);
    out.response.truncated = t.truncated;
    return out;
  }

  // Not a curl code; marks a transfer ended by the stop token.
  static constexpr CURLcode kCanceledCode = CURL_LAST;

  static CURLcode Run(StopToken stop, CURLM* multi) {
    // A descriptor that turns readable on a stop waits beside curl's own, so a stop ends the
    // wait at once (curl_multi_wait is in every libcurl a Mac ships; curl_multi_wakeup is not).
    const platform::StopWaker waker(stop);
    curl_waitfd on_stop{.fd = waker.Fd(), .events = CURL_WAIT_POLLIN, .revents = 0};
    const unsigned extra = waker.Fd() != platform::kNoSocket ? 1U : 0U;
    int running = 1;
    while (!stop.stop_requested()) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
      if (running == 0) break;
      int ready = 0;
      if (curl_multi_wait(multi, extra != 0 ? &on_stop : nullptr, extra, kPollSliceMs, &ready) !=
          CURLM_OK) {
        return CURLE_FAILED_INIT;
      }
      // With no descriptor at all curl_multi_wait returns at once: no spinning meanwhile.
      if (ready == 0 && extra == 0) std::this_thread::sleep_for(kIdleWait);
    }
    const bool canceled = stop.stop_requested();
    if (canceled) return kCanceledCode;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) return msg->data.result;
    }
    return CURLE_FAILED_INIT;
  }

  const ClientOptions options_;
};

}  // namespace

std::unique_ptr<Client> NewClient(ClientOptions options) {
  GlobalInit();
  return std::make_unique<CurlClient>(std::move(options));
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string RedactedURL(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const auto auth_begin = scheme_end + 3;
  const auto auth_end = url.find_first_of("/?#", auth_begin);
  const auto authority =
      url.substr(auth_begin, auth_end == std::string_view::npos ? std::string_view::npos
                                                                : auth_end - auth_begin);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, auth_begin + colon + 1));
  out += "***";
  out += url.substr(auth_begin + at);
  return out;
}

Result<void> CheckURL(std::string_view url) {
  const std::string owned(url);
  CURLU* handle = curl_url();
  const auto shown = [&] { return text::Quote(RedactedURL(url)); };
  if (handle == nullptr) return Fail("parse " + shown() + ": out of memory");
  const CURLUcode rc = curl_url_set(handle, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  curl_url_cleanup(handle);
  if (rc != CURLUE_OK)
    return Fail(ErrorKind::Invalid, "parse " + shown() + ": " + std::string(URLErrorText(rc)));
  return {};
}

}  // namespace tarnwick::http
