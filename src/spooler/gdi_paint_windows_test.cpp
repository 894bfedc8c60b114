/*
 * Paints one list holding all three kinds of operation on a memory bitmap and reads pixels back to
 * see where they landed. GDI draws straight into memory that the Canvas can index, with one device
 * unit to a pixel and y growing downwards.
 */
#include "spooler/gdi_paint.h"

// clang-format off
#include "platform/win32.h"
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace tarnwick::spooler {
namespace {

// A white 32-bit memory canvas whose pixels the test reads back.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height puts the top row first, which the index y * width_ + x in Dark relies
    // on.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels_),
                                 nullptr, 0);
    old_ = ::SelectObject(dc_, bitmap_);
    // The canvas starts out white, so a dark pixel can only come from the painted operations.
    const RECT all{0, 0, width, height};
    ::FillRect(dc_, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  }
  // The order matters: a bitmap cannot be deleted properly while it is selected, so the old one
  // goes back first.
  ~Canvas() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  // GDI may hold drawing calls back in a batch, so they are flushed before the pixel is read. The
  // low byte alone is enough to tell black from white.
  bool Dark(int x, int y) const {
    ::GdiFlush();
    return (pixels_[y * width_ + x] & 0xff) < 128;
  }
  bool AnyDark(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (Dark(x, y)) return true;
      }
    }
    return false;
  }

 private:
  int width_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
};

TEST(GDIPaint, RectanglesPicturesAndTextReachTheDevice) {
  Canvas canvas(200, 120);
  images::GreyBitmap black(2, 2);
  std::fill(black.dots.begin(), black.dots.end(), std::uint8_t{0});
  const std::vector<DeviceOp> ops = {
      DeviceRect{10, 10, 20, 30, false},
      DeviceRect{14, 14, 4, 4, true},  // white on black, as an inverted line's underline
      DeviceBitmap{40, 10, 20, 20, 2, 2, PaddedDIBRows(black)},
      DeviceText{.x = 80,
                 .baseline = 100,
                 .height = 40,
                 .face = kSansFace,
                 .bold = true,
                 .white = false,
                 .text = "Hi"},
  };
  ASSERT_TRUE(PaintDeviceOps(canvas.Dc(), ops));
  EXPECT_TRUE(canvas.Dark(10, 10));
  // The box ends before column 10 + 20 = 30 and row 10 + 30 = 40, so this is its last pixel and
  // (30, 40) lies just outside.
  EXPECT_TRUE(canvas.Dark(29, 39));
  EXPECT_FALSE(canvas.Dark(30, 40));
  EXPECT_FALSE(canvas.Dark(15, 15));
  EXPECT_TRUE(canvas.Dark(45, 15));
  EXPECT_FALSE(canvas.Dark(65, 15));
  EXPECT_TRUE(canvas.AnyDark(80, 60, 160, 100)) << "the text is drawn above its baseline";
  EXPECT_FALSE(canvas.AnyDark(80, 105, 160, 110)) << "and not below its descent";
}

}  // namespace
}  // namespace tarnwick::spooler
