/*
 * Draws device operations on a Windows device context through GDI. PaintDeviceOps makes one
 * Painter per call; its constructor sets the modes that the drawing operators count on, and
 * std::visit picks the operator by the operation's type. Fonts are created on first use and shared
 * by later texts of the same call.
 */
#include "spooler/gdi_paint.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/wide_text.h"
#include "platform/win32.h"

namespace tarnwick::spooler {
namespace {

// GDI takes int, and a plain cast would wrap: 3,000,000,000 is cut to 2,147,483,647 instead of
// turning negative.
int Int(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// An 8-bit DIB header with a grey palette, black at 0 and white at 255.
struct GreyBitmapInfo {
  // The header must come first with the palette right behind it, because StretchDIBits reads this
  // struct through a BITMAPINFO pointer.
  BITMAPINFOHEADER header;
  std::array<RGBQUAD, 256> palette;
};

std::unique_ptr<GreyBitmapInfo> GreyInfo(int width, int height) {
  auto info = std::make_unique<GreyBitmapInfo>();
  info->header = BITMAPINFOHEADER{};
  info->header.biSize = sizeof(BITMAPINFOHEADER);
  info->header.biWidth = width;
  info->header.biHeight = -height;  // rows top-down
  info->header.biPlanes = 1;
  info->header.biBitCount = 8;
  info->header.biCompression = BI_RGB;
  info->header.biClrUsed = 256;
  // A dot's value is an index into the palette, so entry i is grey level i.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<BYTE>(i);
    info->palette[static_cast<std::size_t>(i)] = RGBQUAD{v, v, v, 0};
  }
  return info;
}

struct FontDelete {
  void operator()(HFONT f) const { ::DeleteObject(f); }
};

class Painter {
 public:
  // A transparent background keeps what is already painted behind the letters, and TA_BASELINE
  // makes TextOutW's y the baseline. HALFTONE needs the brush origin set after it.
  explicit Painter(HDC dc) : dc_(dc) {
    ::SetBkMode(dc_, TRANSPARENT);
    ::SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    ::SetStretchBltMode(dc_, HALFTONE);
    ::SetBrushOrgEx(dc_, 0, 0, nullptr);
    // Selecting any font returns the one it replaces, which the destructor needs.
    old_font_ = ::SelectObject(dc_, ::GetStockObject(DEFAULT_GUI_FONT));
  }
  // Runs before the members are destroyed, so no cached font is still selected when it is deleted.
  ~Painter() { ::SelectObject(dc_, old_font_); }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool operator()(const DeviceRect& r) {
    // FillRect leaves out the right and bottom edges: x 10 with w 20 fills columns 10 to 29.
    const RECT rc{Int(r.x), Int(r.y), Int(r.x + r.w), Int(r.y + r.h)};
    return ::FillRect(dc_, &rc,
                      static_cast<HBRUSH>(::GetStockObject(r.white ? WHITE_BRUSH : BLACK_BRUSH))) !=
           0;
  }

  bool operator()(const DeviceText& t) {
    HFONT font = Font(t);
    if (!font) return false;
    ::SelectObject(dc_, font);
    ::SetTextColor(dc_, t.white ? RGB(255, 255, 255) : RGB(0, 0, 0));
    const std::wstring text = platform::Widen(t.text);
    return ::TextOutW(dc_, Int(t.x), Int(t.baseline), text.data(), Int(std::ssize(text))) != 0;
  }

  bool operator()(const DeviceBitmap& b) {
    const auto info = GreyInfo(b.width, b.height);
    return ::StretchDIBits(dc_, Int(b.x), Int(b.y), Int(b.w), Int(b.h), 0, 0, b.width, b.height,
                           b.rows.data(), reinterpret_cast<const BITMAPINFO*>(info.get()),
                           DIB_RGB_COLORS, SRCCOPY) != 0;
  }

 private:
  HFONT Font(const DeviceText& t) {
    // The face is kept as a view, so its characters must outlive this Painter, as those of the two
    // face constants do.
    const auto key = std::tuple(t.height, t.bold, t.face);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
      const std::wstring face = platform::Widen(t.face);
      const bool mono = t.face != kSansFace;
      // A negative height asks for the em height the PDF's font size gives.
      HFONT f = ::CreateFontW(
          -Int(t.height), 0, 0, 0, t.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
          DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
          static_cast<DWORD>((mono ? FIXED_PITCH : VARIABLE_PITCH) | (mono ? FF_MODERN : FF_SWISS)),
          face.c_str());
      // A font that could not be created is kept as null, so later texts with the same key fail
      // without another try.
      it = fonts_.emplace(key, std::unique_ptr<HFONT__, FontDelete>(f)).first;
    }
    return it->second.get();
  }

  HDC dc_;
  HGDIOBJ old_font_ = nullptr;
  std::map<std::tuple<std::int64_t, bool, std::string_view>, std::unique_ptr<HFONT__, FontDelete>>
      fonts_;
};

}  // namespace

bool PaintDeviceOps(HDC__* dc, const std::vector<DeviceOp>& ops) {
  Painter painter(dc);
  bool ok = true;
  // The visit stands before `ok`, so operations after a failed one are still painted; the other
  // way round, && would skip them.
  for (const DeviceOp& op : ops) ok = std::visit(painter, op) && ok;
  return ok;
}

}  // namespace tarnwick::spooler
