// Base64 in the standard and URL-safe alphabets, with or without "=" padding. Decoders skip
// line breaks (CR and LF) anywhere in the input, as MIME-wrapped text carries them.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::base64 {

enum class Alphabet { Standard, URLSafe };
enum class Padding { Required, None };

// Decodes strictly in one variant. Errors read "illegal base64 data at input byte N".
Result<std::string> Decode(std::string_view text, Alphabet alphabet, Padding padding);
std::string Encode(std::string_view bytes, Alphabet alphabet = Alphabet::Standard,
                   Padding padding = Padding::Required);

}  // namespace tarnwick::base64
