// tarnwick-icon-export SIZE FILE: writes the agent's icon, SIZE pixels square, as a PNG file.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "desktop/icon.h"

namespace {

constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;

bool WriteFile(const char* path, const std::string& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tarnwick-icon-export SIZE FILE\n", stderr);
    return 2;
  }
  const std::string_view size_text = argv[1];
  int size = 0;
  const auto [end, ec] =
      std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
  // The renderer silently turns small sizes into 32; a theme folder named 8x8 holding a 32-pixel
  // file would be wrong, so only sizes it draws as asked are accepted.
  if (ec != std::errc() || end != size_text.data() + size_text.size() || size < kMinSize ||
      size > kMaxSize) {
    std::fprintf(stderr, "tarnwick-icon-export: size must be %d to %d, got %s\n", kMinSize,
                 kMaxSize, argv[1]);
    return 2;
  }
  if (!WriteFile(argv[2], tarnwick::desktop::RenderIconPNG(size))) {
    std::fprintf(stderr, "tarnwick-icon-export: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
