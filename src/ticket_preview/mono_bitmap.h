// The previews draw in the shared monochrome picture type.
#pragma once

#include "images/bitmap.h"

namespace tarnwick::ticket_preview {

using images::MonoBitmap;

}  // namespace tarnwick::ticket_preview
