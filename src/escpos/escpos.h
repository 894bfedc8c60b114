// Raw ESC/POS tickets for thermal receipt printers: the store's ready payload when it decodes,
// otherwise a plain ticket built from the job's preview lines; and the agent's hardware test
// ticket. Pure functions: no state, no input or output, never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "escpos/cell_glyphs.h"
#include "escpos/receipt_printer.h"

namespace tarnwick::escpos {

// The store's standard-Base64 payload decoded, when it decodes to at least one byte.
std::optional<std::string> DecodePayload(std::string_view payload_base64);

// Whether a ticket of these lines prints anything: a line with more than blanks and cut marks.
bool LinesPrintSomething(const std::vector<std::string>& lines);

// A ticket of the lines: each line's text and a line feed, a cut for each line holding a cut mark,
// and a closing cut unless the last line made one. In a code page (cp858, cp1252), a line
// holding characters the page lacks prints as a picture of its text, `dots_wide` wide, drawn
// with `glyphs`; every other line goes out as text.
std::string BuildTicket(const std::vector<std::string>& lines, std::string_view codepage,
                        const CellGlyphs& glyphs = NoFonts(), int dots_wide = kDots80mm);

// The decoded payload when it is usable, else BuildTicket of the lines. In a code page
// (cp858, cp1252), a line holding characters the page lacks prints as a picture of its text,
// `dots_wide` wide, drawn with `glyphs`; every other line goes out as text.
std::string DecodeOrBuild(std::string_view payload_base64, const std::vector<std::string>& lines,
                          std::string_view codepage, const CellGlyphs& glyphs = NoFonts(),
                          int dots_wide = kDots80mm);

// ESC @, which starts every ticket.
void AppendTicketStart(std::string& out);
// Three line feeds and the cut, which end every ticket.
void AppendFeedAndCut(std::string& out);

// The hardware test ticket naming the output and this agent's device identifier.
std::string BuildLocalTestTicket(std::string_view target_name, std::string_view device_uid);

// The vendor's web address at the foot of the hardware test ticket.
inline constexpr std::string_view kVendorURL = "https://tarnwick.app";

// The hardware test ticket with `local_time` ("YYYY-MM-DD hh:mm:ss") on its Time line, so tests
// can pin it down.
std::string BuildLocalTestTicket(std::string_view target_name, std::string_view device_uid,
                                 std::string_view local_time);

}  // namespace tarnwick::escpos
