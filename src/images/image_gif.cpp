// GIF through giflib, first frame only: records are read one by one and reading stops at the
// first image, so later frames of an animation are never decoded or allocated.
#include <gif_lib.h>

#include <cstring>
#include <string>

#include "images/image_formats.h"

namespace tarnwick::images {
namespace {

// giflib hands over an extension block with its length in byte 0, so the payload starts at byte 1:
// the flags are ext[1] and the transparent index is ext[4].
constexpr int kGraphicsControlSize = 4;
constexpr int kTransparentFlag = 0x01;

// Read position over the caller's bytes. ReadBytes never moves pos past data.size(), so the
// subtraction there cannot wrap.
struct GifSource {
  std::string_view data;
  std::size_t pos = 0;
};

// Copies what is left when less than length remains: with 10 bytes and pos at 8, a request for 4
// returns 2. giflib takes the short count as a read error, which is how a truncated file is
// noticed.
int ReadBytes(GifFileType* gif, GifByteType* dest, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(length), src->data.size() - src->pos);
  std::memcpy(dest, src->data.data() + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

// GifErrorString returns null for a code it does not know, and a null pointer must not be appended
// to a string.
std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return std::string("gif: ") + (text ? text : "decode failed");
}

// Rows in the order an interlaced image stores them (four passes).
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  // Ten rows come out as 0 8, 4, 2 6, 1 3 5 7 9. Each row appears exactly once, so the caller
  // fills the whole picture.
  constexpr int kStart[] = {0, 4, 2, 1};
  constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  }
  return order;
}

// Leaves gif open on each return path; DecodeGif closes it.
Result<Picture> ReadFirstFrame(GifFileType* gif) {
  // Pixel indices are unsigned bytes, so -1 matches none of them.
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return Fail(GifError(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return Fail("gif: no image in file");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return Fail(GifError(gif->Error));
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= kGraphicsControlSize) {
        // The last control block before the image decides; one without the flag clears an earlier
        // index.
        transparent = (ext[1] & kTransparentFlag) ? ext[4] : -1;
      }
      // The remaining sub-blocks must be read before the next record can be; ext becomes null at
      // the end of the chain.
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return Fail(GifError(gif->Error));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return Fail(GifError(gif->Error));
    const GifImageDesc& desc = gif->Image;
    if (auto ok = CheckImageSize("gif", desc.Width, desc.Height); !ok) {
      return std::unexpected(ok.error());
    }
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr) return Fail("gif: no color table");

    Picture picture;
    picture.width = desc.Width;
    picture.height = desc.Height;
    picture.depth = 8;
    // resize fills with zeros, which the skipped transparent pixels below rely on.
    picture.samples.resize(static_cast<std::size_t>(desc.Width) * desc.Height * 4);
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    for (int y : RowOrder(desc.Height, desc.Interlace)) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
        return Fail(GifError(gif->Error));
      }
      std::uint8_t* out = picture.samples.data() + std::size_t(y) * desc.Width * 4;
      for (int x = 0; x < desc.Width; ++x, out += 4) {
        const int index = line[static_cast<std::size_t>(x)];
        if (index == transparent) continue;  // stays 0,0,0,0: fully transparent
        // Tested after the transparent index, which may therefore lie beyond the color table;
        // another index that large would read past Colors.
        if (index >= map->ColorCount) return Fail("gif: invalid pixel value");
        const GifColorType& c = map->Colors[index];
        out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue, out[3] = 255;
      }
    }
    return picture;
  }
}

}  // namespace

Result<Picture> DecodeGif(std::string_view data) {
  GifSource src{data};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, ReadBytes, &error);
  if (gif == nullptr) return Fail(GifError(error));
  auto picture = ReadFirstFrame(gif);
  // Runs after success and failure alike. The picture owns its samples, so it outlives gif and
  // src.
  DGifCloseFile(gif, &error);
  return picture;
}

}  // namespace tarnwick::images
