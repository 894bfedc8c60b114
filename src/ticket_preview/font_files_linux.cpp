/*
 * Asks fontconfig for its best match to a pattern and accepts it only when the font covers a probe
 * character. Each lookup loads its own configuration, passes its patterns through Match and
 * destroys the configuration again; when loading fails, the returned paths stay empty.
 */
#include "ticket_preview/font_files.h"

#include <fontconfig/fontconfig.h>

namespace tarnwick::ticket_preview {
namespace {

constexpr FcChar32 kChineseProbe = 0x4E2D;  // 中

// fontconfig's best match for the pattern text, when that font covers `must_have` (0: anything).
FontFile Match(FcConfig* config, const char* pattern_text, FcChar32 must_have) {
  FontFile found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
  if (pattern == nullptr) return found;
  // FcFontMatch expects both substitutions to have run on the pattern: first the configuration's
  // rules, then the defaults for what is still unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  if (match != nullptr) {
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    int index = 0;
    // fontconfig returns its nearest font even when nothing asked for is installed, so the match
    // alone does not prove that the character can be drawn.
    const bool covers =
        must_have == 0 || (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
                           FcCharSetHasChar(charset, must_have));
    if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      // The string belongs to the match, so it is copied into found.path before FcPatternDestroy.
      // Without an index property, index stays 0.
      found.path = reinterpret_cast<const char*>(file);
      found.index = index;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

constexpr const char* kChinesePattern =
    "WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif:lang=zh-cn";

}  // namespace

FontFiles FindFontFiles() {
  FontFiles files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return files;
  files.monospace = Match(config, "monospace:spacing=mono", U'M');
  files.cjk = Match(config, kChinesePattern, kChineseProbe);
  FcConfigDestroy(config);
  return files;
}

LayoutFontFiles FindLayoutFontFiles() {
  LayoutFontFiles files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return files;
  // Families are listed in order of preference, with a generic one last as the fallback.
  files.sans = Match(config, "Liberation Sans,Arimo,Nimbus Sans,Helvetica,sans-serif", U'A');
  files.sans_bold =
      Match(config, "Liberation Sans,Arimo,Nimbus Sans,Helvetica,sans-serif:bold", U'A');
  files.mono = Match(config, "Liberation Mono,Cousine,Nimbus Mono PS,Courier,monospace", U'A');
  files.cjk = Match(config, kChinesePattern, kChineseProbe);
  FcConfigDestroy(config);
  return files;
}

}  // namespace tarnwick::ticket_preview
