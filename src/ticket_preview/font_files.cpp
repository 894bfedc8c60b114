/*
 * Walks the candidates in order with one FreeType library that lives only for the search. The
 * result is a path and a face index, not an open face, so a caller opens the font again with its
 * own library.
 */
#include "ticket_preview/font_files.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace tarnwick::ticket_preview {
namespace {

// Which face of the file fits: -1 when none; a "Regular" one when there are several.
int PickFace(FT_Library library, const FontCandidate& candidate, char32_t must_have) {
  FT_Face probe = nullptr;
  // A negative index makes FreeType only check the format and fill in num_faces; a missing or junk
  // file already fails here.
  if (FT_New_Face(library, candidate.path, -1, &probe) != 0) return -1;
  const FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  int picked = -1;
  for (FT_Long i = 0; i < faces && i < 64; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, candidate.path, i, &face) != 0) continue;
    const bool fits =
        FT_IS_SCALABLE(face) && face->units_per_EM != 0 &&
        FT_Get_Char_Index(face, must_have) != 0 &&
        (*candidate.family == '\0' ||
         (face->family_name != nullptr && std::strcmp(face->family_name, candidate.family) == 0));
    const bool regular =
        face->style_name != nullptr && std::strcmp(face->style_name, "Regular") == 0;
    FT_Done_Face(face);
    if (!fits) continue;
    if (regular) return static_cast<int>(i);
    // Keeps the first fitting face but goes on looking: when faces 0 and 2 fit and only 2 is
    // "Regular", 2 is returned.
    if (picked < 0) picked = static_cast<int>(i);
  }
  return picked;
}

}  // namespace

FontFile FirstFontWith(std::span<const FontCandidate> candidates, char32_t must_have) {
  FontFile found;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return found;
  for (const FontCandidate& candidate : candidates) {
    const int index = PickFace(library, candidate, must_have);
    if (index < 0) continue;
    found = {candidate.path, index};
    break;
  }
  FT_Done_FreeType(library);
  return found;
}

}  // namespace tarnwick::ticket_preview
