// tarnwick-icon-export SIZE FILE: writes the agent's icon, SIZE pixels square, as a PNG file.
// tarnwick-icon-export --icns FILE: writes every size the macOS app's icon holds, 16 to 1024
// pixels, as one .icns file.
// tarnwick-icon-export --ico FILE: writes the sizes Windows shows, 16 to 256 pixels, as one .ico
// file.
#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/icon.h"
#include "icns.h"
#include "ico.h"

namespace {

constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;

struct IcnsEntry {
  std::string_view type;
  int size;
};

// The PNG types of the icon family: 16, 32, 128, 256 and 512 points, each also at twice the
// pixels for Retina screens (icp5 and ic11 are both 32 pixels, and so on).
constexpr IcnsEntry kIcnsEntries[] = {
    {"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},  {"icp6", 64},   {"ic07", 128},
    {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024},
};

// The sizes of Windows' views, from the notification area to the largest tiles. Bitmaps below
// 256 pixels: every Windows version reads those, and they are drawn without decoding.
constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 256};
constexpr int kIcoPngSize = 256;

bool WriteFile(const char* path, const std::string& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

std::string IcnsFile() {
  std::map<int, std::string> drawn;  // each size once, though two types share it
  std::vector<tarnwick::tools::IcnsImage> images;
  for (const IcnsEntry& entry : kIcnsEntries) {
    auto [it, added] = drawn.try_emplace(entry.size);
    if (added) it->second = tarnwick::desktop::RenderIconPNG(entry.size);
    images.push_back({entry.type, it->second});
  }
  return tarnwick::tools::EncodeIcns(images);
}

std::string IcoFile() {
  std::vector<tarnwick::tools::IcoImage> images;
  for (const int size : kIcoSizes) {
    images.push_back(
        {size, size == kIcoPngSize
                   ? tarnwick::desktop::RenderIconPNG(size)
                   : tarnwick::tools::IcoBitmap(tarnwick::desktop::RenderIconRgba(size), size)});
  }
  return tarnwick::tools::EncodeIco(images);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tarnwick-icon-export SIZE FILE | --icns FILE | --ico FILE\n", stderr);
    return 2;
  }
  const std::string_view size_text = argv[1];
  std::string bytes;
  if (size_text == "--icns") {
    bytes = IcnsFile();
  } else if (size_text == "--ico") {
    bytes = IcoFile();
  } else {
    int size = 0;
    const auto [end, ec] =
        std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    // The renderer silently turns small sizes into 32; a theme folder named 8x8 holding a
    // 32-pixel file would be wrong, so only sizes it draws as asked are accepted.
    if (ec != std::errc() || end != size_text.data() + size_text.size() || size < kMinSize ||
        size > kMaxSize) {
      std::fprintf(stderr, "tarnwick-icon-export: size must be %d to %d, got %s\n", kMinSize,
                   kMaxSize, argv[1]);
      return 2;
    }
    bytes = tarnwick::desktop::RenderIconPNG(size);
  }
  if (!WriteFile(argv[2], bytes)) {
    std::fprintf(stderr, "tarnwick-icon-export: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
