// Where the preview fonts come from: a monospace face for text and a face that draws Simplified
// Chinese, looked up the way this system keeps its fonts (fontconfig on Linux, fixed system
// paths on macOS).
#pragma once

#include <span>
#include <string>

namespace tarnwick::ticket_preview {

struct FontFile {
  std::string path;  // empty: none
  int index = 0;     // the face inside a collection (.ttc)
};

struct FontFiles {
  FontFile monospace;
  FontFile cjk;
};

// The fonts this machine has; an empty path for each that is not installed (a CJK pick that
// cannot draw Chinese counts as none).
FontFiles FindFontFiles();

// A font file worth trying, and the family name of the face wanted in a collection (empty: any).
struct FontCandidate {
  const char* path;
  const char* family = "";
};

// The first face, in candidate order, that FreeType opens as a scalable font, draws `must_have`
// and has the candidate's family; within one file a "Regular" face goes before the others.
// An empty path when none does.
FontFile FirstFontWith(std::span<const FontCandidate> candidates, char32_t must_have);

}  // namespace tarnwick::ticket_preview
