// The object table of one PDF file being built: dense object numbers from 1 (generation 0),
// bodies filled in any order, then serialised with the cross-reference table and trailer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::pdf {

// zlib (RFC 1950) compression at the default level, the Flate filter's input format.
std::string ZlibCompress(std::string_view data);

// The same compression fed piece by piece, so a long content stream never sits in memory
// uncompressed as a whole.
class ZlibStream {
 public:
  ZlibStream();
  ~ZlibStream();
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;

  void Write(std::string_view data);
  // Ends the stream and returns the compressed bytes; the object may then be reused.
  std::string Finish();

 private:
  void Run(std::string_view data, int flush);

  struct State;
  std::unique_ptr<State> state_;
  std::string out_;
};

class PdfWriter {
 public:
  // Appends an empty body and returns its number (the new object count).
  std::int64_t AllocObj();
  // Stores a body under a number from AllocObj; numbers never allocated are ignored.
  void SetObj(std::int64_t number, std::string_view body);
  // Stores a body that carries its own stream (image objects).
  void SetRawObj(std::int64_t number, std::string body);
  // Stores data compressed by ZlibCompress or ZlibStream as a Flate stream object.
  void SetCompressedStreamObj(std::int64_t number, std::string_view packed);
  // The whole file: header, objects in number order, xref table and trailer naming `root`.
  std::string Finalize(std::int64_t root) const;

  std::int64_t Size() const { return static_cast<std::int64_t>(bodies_.size()); }

 private:
  std::string* Body(std::int64_t number);

  std::vector<std::string> bodies_;
};

}  // namespace tarnwick::pdf
