#include "ticket_preview/command_lengths.h"

#include <array>
#include <cstdint>

namespace tarnwick::ticket_preview {
namespace {

constexpr int kUnknown = -1;
constexpr int kVariable = -2;  // worked out from the parameters

unsigned At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Fixed parameter counts after ESC x.
constexpr std::array<int, 128> EscTable() {
  std::array<int, 128> t{};
  t.fill(kUnknown);
  t[0x0C] = 0;         // ESC FF: print the page-mode data
  t[' '] = 1;          // right-side character spacing
  t['!'] = 1;          // print modes
  t['$'] = 2;          // absolute print position
  t['%'] = 1;          // user-defined characters on/off
  t['&'] = kVariable;  // define user-defined characters
  t['('] = kVariable;  // ESC ( x pL pH ...
  t['*'] = kVariable;  // bit image
  t['-'] = 1;          // underline
  t['2'] = 0;          // default line spacing
  t['3'] = 1;          // line spacing
  t['='] = 1;          // peripheral device
  t['?'] = 1;          // cancel user-defined characters
  t['@'] = 0;          // initialise
  t['B'] = 2;          // beeper (n t)
  t['D'] = kVariable;  // horizontal tab positions, NUL-ended
  t['E'] = 1;          // emphasis
  t['G'] = 1;          // double-strike
  t['J'] = 1;          // print and feed n dots
  t['K'] = 1;          // print and reverse feed n dots
  t['L'] = 0;          // page mode
  t['M'] = 1;          // character font
  t['R'] = 1;          // international character set
  t['S'] = 0;          // standard mode
  t['T'] = 1;          // page-mode print direction
  t['U'] = 1;          // unidirectional printing
  t['V'] = 1;          // 90-degree rotation
  t['W'] = 8;          // page-mode print area
  t['\\'] = 2;         // relative print position
  t['a'] = 1;          // justification
  t['c'] = 2;          // ESC c 0/1/3/4/5 n: paper sensors, panel keys
  t['d'] = 1;          // print and feed n lines
  t['e'] = 1;          // print and reverse feed n lines
  t['i'] = 0;          // partial cut
  t['m'] = 0;          // partial cut
  t['p'] = 3;          // drawer kick pulse (m t1 t2)
  t['r'] = 1;          // print colour
  t['t'] = 1;          // character code table
  t['u'] = 1;          // peripheral status
  t['v'] = 0;          // paper sensor status
  t['{'] = 1;          // upside-down printing
  return t;
}

constexpr std::array<int, 128> GsTable() {
  std::array<int, 128> t{};
  t.fill(kUnknown);
  t['!'] = 1;          // character size
  t['$'] = 2;          // page-mode absolute vertical position
  t['('] = kVariable;  // GS ( x pL pH ...
  t['*'] = kVariable;  // define downloaded bit image (x y d...)
  t['/'] = 1;          // print downloaded bit image
  t['8'] = kVariable;  // GS 8 x p1 p2 p3 p4 ...
  t[':'] = 0;          // macro definition start/end
  t['B'] = 1;          // white/black reverse
  t['E'] = 1;          // print density
  t['H'] = 1;          // HRI position
  t['I'] = 1;          // transmit printer ID
  t['L'] = 2;          // left margin
  t['P'] = 2;          // motion units
  t['T'] = 1;          // print position to the line start
  t['V'] = kVariable;  // cut
  t['W'] = 2;          // print area width
  t['\\'] = 2;         // page-mode relative vertical position
  t['^'] = 3;          // run macro
  t['a'] = 1;          // automatic status back
  t['b'] = 1;          // smoothing
  t['c'] = 0;          // print counter
  t['f'] = 1;          // HRI font
  t['g'] = 4;          // maintenance counters (GS g 0/2 m nL nH)
  t['h'] = 1;          // barcode height
  t['j'] = 1;          // ink status back
  t['k'] = kVariable;  // barcode
  t['r'] = 1;          // transmit status
  t['v'] = kVariable;  // raster bit image (GS v 0)
  t['w'] = 1;          // barcode module width
  t['z'] = 3;          // online recovery wait (GS z 0 t1 t2)
  return t;
}

constexpr std::array<int, 128> FsTable() {
  std::array<int, 128> t{};
  t.fill(kUnknown);
  t['!'] = 1;          // Kanji print modes
  t['&'] = 0;          // Kanji mode on
  t['('] = kVariable;  // FS ( x pL pH ...
  t['-'] = 1;          // Kanji underline
  t['.'] = 0;          // Kanji mode off
  t['2'] = 74;         // define a 24x24 user Kanji (c1 c2 + 72 bytes)
  t['C'] = 1;          // Kanji code system
  t['S'] = 2;          // Kanji spacing
  t['W'] = 1;          // Kanji quadruple size
  t['p'] = 2;          // print NV bit image
  t['q'] = kVariable;  // define NV bit images
  return t;
}

constexpr auto kEsc = EscTable();
constexpr auto kGsLengths = GsTable();
constexpr auto kFsLengths = FsTable();

std::size_t Need(std::size_t have, std::size_t want) { return want <= have ? want : kCutOff; }

// x pL pH and pL + pH x 256 bytes.
std::size_t ParenLength(std::string_view p) {
  if (p.size() < 3) return kCutOff;
  return Need(p.size(), 3 + At(p, 1) + At(p, 2) * 256u);
}

std::size_t Variable(unsigned char prefix, unsigned char command, std::string_view p) {
  if (command == '(') return ParenLength(p);
  if (prefix == kESC) {
    switch (command) {
      case '&': {  // y c1 c2, then per character x and y x x bytes
        if (p.size() < 3) return kCutOff;
        const unsigned y = At(p, 0), c1 = At(p, 1), c2 = At(p, 2);
        std::size_t at = 3;
        for (unsigned c = c1; c <= c2 && c <= 0xFF; ++c) {
          if (at >= p.size()) return kCutOff;
          at += 1 + std::size_t{y} * At(p, at);
        }
        return Need(p.size(), at);
      }
      case '*': {  // m nL nH, columns of 1 (8-dot) or 3 (24-dot) bytes
        if (p.size() < 3) return kCutOff;
        const std::size_t columns = At(p, 1) + At(p, 2) * 256u;
        return Need(p.size(), 3 + columns * (At(p, 0) >= 32 ? 3 : 1));
      }
      case 'D': {  // up to 32 tab positions, then NUL
        for (std::size_t i = 0; i < p.size() && i <= 32; ++i) {
          if (p[i] == '\0') return i + 1;
        }
        return p.size() > 32 ? 32 : kCutOff;
      }
      default:
        break;
    }
    return 0;
  }
  if (prefix == kGS) {
    switch (command) {
      case '*': {  // x y, then x x y x 8 bytes
        if (p.size() < 2) return kCutOff;
        return Need(p.size(), 2 + std::size_t{At(p, 0)} * At(p, 1) * 8);
      }
      case '8': {  // x p1 p2 p3 p4 and that many bytes
        if (p.size() < 5) return kCutOff;
        const std::uint64_t n =
            At(p, 1) | At(p, 2) << 8 | At(p, 3) << 16 | std::uint64_t{At(p, 4)} << 24;
        return n <= p.size() - 5 ? static_cast<std::size_t>(5 + n) : kCutOff;
      }
      case 'V': {  // m, and n for the feed-and-cut forms
        if (p.empty()) return kCutOff;
        const unsigned m = At(p, 0);
        return Need(p.size(),
                    (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104) ? 2 : 1);
      }
      case 'k': {  // m 0-6: data to NUL; m 65-79: n and n bytes
        if (p.empty()) return kCutOff;
        const unsigned m = At(p, 0);
        if (m <= 6) {
          const std::size_t nul = p.find('\0', 1);
          return nul == std::string_view::npos ? kCutOff : nul + 1;
        }
        if (p.size() < 2) return kCutOff;
        return Need(p.size(), 2 + At(p, 1));
      }
      case 'v': {  // 0 m xL xH yL yH, then x x y bytes
        if (p.size() < 6) return kCutOff;
        const std::size_t bytes =
            std::size_t{At(p, 2) + At(p, 3) * 256u} * (At(p, 4) + At(p, 5) * 256u);
        return Need(p.size(), 6 + bytes);
      }
      default:
        break;
    }
    return 0;
  }
  if (prefix == kFS && command == 'q') {  // n, then n images of xL xH yL yH and x x y x 8 bytes
    if (p.empty()) return kCutOff;
    std::size_t at = 1;
    for (unsigned i = 0; i < At(p, 0); ++i) {
      if (p.size() < at + 4) return kCutOff;
      at += 4 + std::size_t{At(p, at) + At(p, at + 1) * 256u} *
                    (At(p, at + 2) + At(p, at + 3) * 256u) * 8;
    }
    return Need(p.size(), at);
  }
  return 0;
}

}  // namespace

std::optional<std::size_t> ParameterLength(unsigned char prefix, unsigned char command,
                                           std::string_view params) {
  if (prefix == kDLE) {
    switch (command) {
      case 0x04:  // DLE EOT n, with one more byte for n 7 and 8
        if (params.empty()) return kCutOff;
        return Need(params.size(), At(params, 0) == 7 || At(params, 0) == 8 ? 2 : 1);
      case 0x05:  // DLE ENQ n
        return Need(params.size(), 1);
      case 0x14: {  // DLE DC4 fn and its parameters
        if (params.empty()) return kCutOff;
        const unsigned fn = At(params, 0);
        const std::size_t n = fn == 8 ? 7 : fn == 7 ? 1 : fn <= 3 ? 2 : 0;
        return Need(params.size(), 1 + n);
      }
      default:
        break;
    }
    return std::nullopt;
  }
  if (command >= 128) return std::nullopt;
  const auto& table = prefix == kESC ? kEsc : prefix == kGS ? kGsLengths : kFsLengths;
  const int n = table[command];
  if (n == kUnknown) return std::nullopt;
  if (n == kVariable) return Variable(prefix, command, params);
  return Need(params.size(), static_cast<std::size_t>(n));
}

}  // namespace tarnwick::ticket_preview
