// The bounds a web UI connection is served under: deadlines that cover a whole phase of the
// request rather than each read, byte limits, and caps on how many connections wait or work.
#pragma once

#include <chrono>
#include <cstddef>

namespace tarnwick::webui {

struct ConnectionLimits {
  // From the connect to the first byte of the request.
  std::chrono::milliseconds idle{1000};
  // From the connect to the end of the request header, however its bytes trickle in.
  std::chrono::milliseconds header{5000};
  // From the end of the header to the end of the body.
  std::chrono::milliseconds body{5000};
  // For writing the whole reply.
  std::chrono::milliseconds write{5000};
  // The request line and header lines, line ends included.
  std::size_t max_header_bytes = 64uz * 1024;
  // The body as it comes over the wire, chunk framing included.
  std::size_t max_body_wire_bytes = 2uz * 1024 * 1024;
  // Connections whose request has not fully arrived.
  std::size_t max_receiving = 256;
  // Requests in their handlers or writing their replies.
  std::size_t max_handling = 128;
};

}  // namespace tarnwick::webui
