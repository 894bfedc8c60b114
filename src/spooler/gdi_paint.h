// Paints the device operations of a planned page on a Windows device context (a printer's, or
// any other): rectangles filled with a solid brush, text with TextOutW at its baseline in the
// PDF's faces, pictures with StretchDIBits.
#pragma once

#include <vector>

#include "spooler/gdi_drawing.h"

struct HDC__;  // the Windows device context behind an HDC

namespace tarnwick::spooler {

// Paints `ops` in order; false when the system refused a call.
bool PaintDeviceOps(HDC__* dc, const std::vector<DeviceOp>& ops);

}  // namespace tarnwick::spooler
