// GB18030 text as Chinese-mode receipt printers read it: a lead byte 0x81-0xFE and a second byte
// make a two-byte character; a second byte 0x30-0x39 starts a four-byte one. Decoded by the
// system's converter (iconv; code page 54936 on Windows).
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick::ticket_preview {

// How many bytes the character at the front of `bytes` takes: 2 or 4, or 0 when the bytes do not
// start a multi-byte character (an ASCII byte, a stray byte, or a sequence cut off at the end).
std::size_t GB18030Length(std::string_view bytes);

class GB18030Decoder {
 public:
  GB18030Decoder();
  ~GB18030Decoder();
  GB18030Decoder(const GB18030Decoder&) = delete;
  GB18030Decoder& operator=(const GB18030Decoder&) = delete;

  // The character of one 2- or 4-byte sequence; U+FFFD when it is not a GB18030 character or
  // this system's converter lacks the encoding.
  char32_t Decode(std::string_view sequence);

 private:
  bool opened_ = false;        // the system's converter is opened on first use
  void* converter_ = nullptr;  // none when the system lacks the encoding
};

}  // namespace tarnwick::ticket_preview
