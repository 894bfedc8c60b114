/*
 * Picks the macOS fonts from two fixed path lists by handing each to FirstFontWith with a
 * character the font must draw.
 */
#include "ticket_preview/font_files.h"

namespace tarnwick::ticket_preview {
namespace {

// Fonts every macOS from 11 on ships at these paths, best first.
constexpr FontCandidate kMonospace[] = {
    {"/System/Library/Fonts/Menlo.ttc", "Menlo"},
    {"/System/Library/Fonts/Monaco.ttf"},
    {"/System/Library/Fonts/Supplemental/Courier New.ttf"},
};
// Only the first entry names a family; the rest take whichever face draws the probe character, a
// "Regular" one first.
constexpr FontCandidate kChinese[] = {
    {"/System/Library/Fonts/PingFang.ttc", "PingFang SC"},
    {"/System/Library/Fonts/STHeiti Light.ttc"},
    {"/System/Library/Fonts/STHeiti Medium.ttc"},
    {"/System/Library/Fonts/Hiragino Sans GB.ttc"},
    {"/Library/Fonts/Arial Unicode.ttf"},
};

}  // namespace

FontFiles FindFontFiles() {
  return {FirstFontWith(kMonospace, U'M'), FirstFontWith(kChinese, U'中')};
}

}  // namespace tarnwick::ticket_preview
