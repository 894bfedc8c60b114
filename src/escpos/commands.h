// The Epson ESC/POS command sequences the tickets use, each named once. Bytes follow the
// Epson ESC/POS Application Programming Guide (commands ESC @, ESC t, ESC a, ESC E, GS !, GS V).
#pragma once

#include <string_view>

namespace tarnwick::escpos {

using namespace std::string_view_literals;

constexpr std::string_view kEscInit = "\x1b\x40"sv;               // ESC @: initialise the printer
constexpr std::string_view kCodeTablePC858 = "\x1b\x74\x13"sv;    // ESC t 19: PC858 (with €)
constexpr std::string_view kCodeTableWPC1252 = "\x1b\x74\x10"sv;  // ESC t 16: WPC1252
constexpr std::string_view kAlignLeft = "\x1b\x61\x00"sv;         // ESC a 0: left justification
constexpr std::string_view kAlignCenter = "\x1b\x61\x01"sv;       // ESC a 1: centred justification
constexpr std::string_view kBoldOn = "\x1b\x45\x01"sv;            // ESC E 1: emphasised on
constexpr std::string_view kBoldOff = "\x1b\x45\x00"sv;           // ESC E 0: emphasised off
constexpr std::string_view kSizeDouble = "\x1d\x21\x11"sv;   // GS ! 0x11: double width and height
constexpr std::string_view kSizeNormal = "\x1d\x21\x00"sv;   // GS ! 0: normal character size
constexpr std::string_view kFeedCut = "\x1d\x56\x42\x00"sv;  // GS V 66 0: feed to cutter and cut
constexpr char kLineFeed = '\n';                             // LF: print and feed one line

}  // namespace tarnwick::escpos
