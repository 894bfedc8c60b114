// PDF 1.4, 7.5 (file structure): header, indirect objects, cross-reference table, trailer.
#include "pdf/pdf_writer.h"

#include <fmt/format.h>
#include <zlib.h>

#include <iterator>

namespace tarnwick::pdf {
namespace {

// "%PDF-1.4", then a comment of four bytes above 127 that marks the file as binary.
constexpr std::string_view kHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
constexpr std::string_view kFreeEntry = "0000000000 65535 f \n";
constexpr std::size_t kXrefEntrySize = 20;

}  // namespace

std::string ZlibCompress(std::string_view data) {
  std::string out;
  uLongf out_len = compressBound(static_cast<uLong>(data.size()));
  out.resize(out_len);
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &out_len,
                           reinterpret_cast<const Bytef*>(data.data()),
                           static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  // compressBound guarantees room, so compress2 fails only when out of memory.
  if (rc != Z_OK) out_len = 0;
  out.resize(out_len);
  return out;
}

struct ZlibStream::State {
  z_stream z{};
  bool ok = false;
  // Set by Finish; the reset waits for the next stream, so the last stream of a file never pays
  // for clearing the hash table once more.
  bool finished = false;
};

ZlibStream::ZlibStream() : state_(std::make_unique<State>()) {
  state_->ok = deflateInit(&state_->z, Z_DEFAULT_COMPRESSION) == Z_OK;
}

ZlibStream::~ZlibStream() {
  if (state_->ok) deflateEnd(&state_->z);
}

void ZlibStream::Run(std::string_view data, int flush) {
  if (!state_->ok) return;
  z_stream& z = state_->z;
  if (state_->finished) {
    deflateReset(&z);
    state_->finished = false;
  }
  // Compressed output is small: deflate into a scratch buffer and append what it produced, rather
  // than zero-filling room in the output for every call.
  constexpr std::size_t kChunk = 16384;
  unsigned char chunk[kChunk];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  do {  // zlib's usual loop: until deflate leaves room in the output, it has more to say
    z.next_out = chunk;
    z.avail_out = static_cast<uInt>(kChunk);
    deflate(&z, flush);
    out_.append(reinterpret_cast<const char*>(chunk), kChunk - z.avail_out);
  } while (z.avail_out == 0);
}

void ZlibStream::Write(std::string_view data) {
  // uInt counts: feed very long pieces in parts.
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  while (data.size() > kMaxPiece) {
    Run(data.substr(0, kMaxPiece), Z_NO_FLUSH);
    data.remove_prefix(kMaxPiece);
  }
  Run(data, Z_NO_FLUSH);
}

std::string ZlibStream::Finish() {
  Run({}, Z_FINISH);
  state_->finished = true;
  std::string packed = std::move(out_);
  out_.clear();
  return packed;
}

std::int64_t PdfWriter::AllocObj() {
  bodies_.emplace_back();
  return Size();
}

std::string* PdfWriter::Body(std::int64_t number) {
  if (number < 1 || number > Size()) return nullptr;
  return &bodies_[static_cast<std::size_t>(number - 1)];
}

void PdfWriter::SetObj(std::int64_t number, std::string_view text) {
  if (auto* b = Body(number)) b->assign(text);
}

void PdfWriter::SetRawObj(std::int64_t number, std::string bytes) {
  if (auto* b = Body(number)) *b = std::move(bytes);
}

void PdfWriter::SetCompressedStreamObj(std::int64_t number, std::string_view packed) {
  auto* b = Body(number);
  if (b == nullptr) return;
  b->clear();
  fmt::format_to(std::back_inserter(*b), "<< /Filter /FlateDecode /Length {} >>\nstream\n",
                 packed.size());
  b->append(packed);
  b->append("\nendstream");
}

std::string PdfWriter::Finalize(std::int64_t root) const {
  std::size_t total = kHeader.size() + 128 + (bodies_.size() + 1) * kXrefEntrySize;
  for (const auto& b : bodies_) total += b.size() + 32;
  std::string out;
  out.reserve(total);
  auto it = std::back_inserter(out);

  out.append(kHeader);
  std::vector<std::size_t> offsets;
  offsets.reserve(bodies_.size());
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    offsets.push_back(out.size());
    fmt::format_to(it, "{} 0 obj\n", i + 1);
    out.append(bodies_[i]);
    out.append("\nendobj\n");
  }
  const std::size_t xref = out.size();
  fmt::format_to(it, "xref\n0 {}\n", bodies_.size() + 1);
  out.append(kFreeEntry);
  for (std::size_t offset : offsets) fmt::format_to(it, "{:010d} 00000 n \n", offset);
  fmt::format_to(it, "trailer\n<< /Size {} /Root {} 0 R >>\nstartxref\n{}\n%%EOF\n",
                 bodies_.size() + 1, root, xref);
  return out;
}

}  // namespace tarnwick::pdf
