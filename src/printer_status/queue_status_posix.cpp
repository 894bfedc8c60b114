/*
 * Asks the CUPS scheduler for one queue's attributes over IPP and maps them to a PrinterStatus.
 * QueryQueueAttributes connects, sends a single Get-Printer-Attributes request and copies the
 * reply into plain values; QueryQueueStatus passes those to MapQueueState. Failures carry an
 * ErrorKind, taken from the elapsed time for a failed connect and from the IPP status for a failed
 * request. The server name and the last error are libcups per-thread state, so the steps of one
 * query must run on one thread.
 */
#include "printer_status/queue_status.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "base/text.h"
#include "printer_status/cups_queue_state.h"

namespace tarnwick::printer_status {
namespace {

struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
struct IppDelete {
  void operator()(ipp_t* i) const { ippDelete(i); }
};

// libcups keeps no usable errno for a failed connect, so the time taken tells a scheduler that
// never answered from one that turned the connection away (a closed port, no socket file).
ErrorKind ConnectKind(std::chrono::steady_clock::duration took, std::chrono::milliseconds timeout) {
  // With a 300 ms limit, a connect that fails after 2 ms is Refused, and one that fails after 300
  // ms or more is Timeout.
  return took >= timeout ? ErrorKind::Timeout : ErrorKind::Refused;
}

// Only the access errors count as a refusal; any other failed request, including one with no
// reply, is Io.
ErrorKind ReplyKind(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      return ErrorKind::Refused;
    default:
      return ErrorKind::Io;
  }
}

}  // namespace

Result<QueueAttributes> QueryQueueAttributes(std::string_view queue,
                                             std::chrono::milliseconds timeout) {
  // An owned copy, because a string_view need not end in a NUL and c_str() is needed for the URI
  // below.
  const std::string name(queue);
  const auto fail = [&](std::string_view why, ErrorKind kind) {
    return Fail(kind, fmt::format("CUPS status of {} failed: {}", text::Quote(name), why));
  };
  // libcups keeps the server per thread; forgetting it rereads CUPS_SERVER and client.conf.
  cupsSetServer(nullptr);
  const char* server = cupsServer();
  const auto connect_start = std::chrono::steady_clock::now();
  // The 1 asks for a blocking connection, and the limit here is in milliseconds and covers the
  // connect alone.
  std::unique_ptr<http_t, HttpClose> http(httpConnect2(server, ippPort(), nullptr, AF_UNSPEC,
                                                       cupsEncryption(), 1,
                                                       static_cast<int>(timeout.count()), nullptr));
  if (!http) {
    return fail(fmt::format("cannot connect to the scheduler at {}", server),
                ConnectKind(std::chrono::steady_clock::now() - connect_start, timeout));
  }
  // This call takes seconds, so 4000 ms becomes 4.0. It governs waits on the open connection,
  // separately from the connect's limit.
  httpSetTimeout(http.get(), static_cast<double>(timeout.count()) / 1000.0, nullptr, nullptr);

  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", name.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-state-message", "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  // cupsDoRequest frees the request.
  const std::unique_ptr<ipp_t, IppDelete> reply(cupsDoRequest(http.get(), request, "/"));
  // Read straight after the request, since a later libcups call on this thread could replace it.
  const ipp_status_t status = cupsLastError();
  if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    return Fail(ErrorKind::NotFound, fmt::format("CUPS queue {} not found", text::Quote(name)));
  }
  // The IPP success codes run up to IPP_STATUS_OK_EVENTS_COMPLETE, so a reply with a qualified
  // success, such as ignored attributes, is still used.
  if (!reply || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
    const char* why = cupsLastErrorString();
    return fail(why && *why ? why : ippErrorString(status), ReplyKind(status));
  }

  // An attribute that is absent or has another type leaves its field at the default.
  QueueAttributes out;
  if (ipp_attribute_t* a = ippFindAttribute(reply.get(), "printer-state", IPP_TAG_ENUM))
    out.state = ippGetInteger(a, 0);
  if (ipp_attribute_t* a =
          ippFindAttribute(reply.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(a); ++i) {
      const char* keyword = ippGetString(a, i, nullptr);
      // IPP sends the keyword "none" when there is nothing to report; dropping it leaves reasons
      // empty in that case. The keywords are copied because reply frees its strings on return.
      if (keyword && std::string_view(keyword) != "none") out.reasons.emplace_back(keyword);
    }
  }
  if (ipp_attribute_t* a = ippFindAttribute(reply.get(), "printer-state-message", IPP_TAG_TEXT)) {
    if (const char* m = ippGetString(a, 0, nullptr)) out.message = text::Shown(m);
  }
  if (ipp_attribute_t* a =
          ippFindAttribute(reply.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    out.accepting = ippGetBoolean(a, 0) != 0;
  return out;
}

Result<PrinterStatus> QueryQueueStatus(std::string_view queue, std::chrono::milliseconds timeout) {
  auto attrs = QueryQueueAttributes(queue, timeout);
  if (!attrs) return std::unexpected(attrs.error());
  return MapQueueState(*attrs);
}

}  // namespace tarnwick::printer_status
