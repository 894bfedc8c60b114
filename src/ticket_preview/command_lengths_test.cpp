/*
 * Table-driven checks of how many bytes belong to one command or one character. The first test
 * feeds ParameterLength the bytes after the command byte and covers fixed, computed, cut-off and
 * unknown lengths. The second does the same for GB18030Length and then decodes a few sequences.
 */
#include "ticket_preview/command_lengths.h"

#include <gtest/gtest.h>

#include <string>

#include "ticket_preview/gb18030.h"
#include "ticket_preview/preview_testing.h"

namespace tarnwick::ticket_preview {
namespace {

using testing::Bytes;

// Wanted lengths leave out the prefix and command bytes. GS ( L has 3 header bytes and 0x2C + 0x01
// x 256 = 300 of data, so 303; ESC & has 3 header bytes, then 1 + 3 x 1 and 1 + 3 x 2 for its two
// characters, so 14.
TEST(PreviewCommandLengthsTest, LengthsOfSkippedCommands) {
  // Stands for an empty result in the table; it differs from kCutOff and from every real length
  // listed.
  const std::size_t kUnknown = 12345;
  const struct Case {
    const char* name;
    unsigned char prefix, command;
    // The extra byte shows that the length ends with the command and not with the input.
    std::string params;  // with one trailing byte past the command where it fits
    std::size_t want;    // kCutOff when cut off, kUnknown when not a command
  } kCases[] = {
      {"ESC @", kESC, '@', "x", 0},
      {"ESC p m t1 t2", kESC, 'p', "0abx", 3},
      {"ESC W page area", kESC, 'W', "12345678x", 8},
      {"ESC D three stops", kESC, 'D', Bytes({8, 16, 24, 0, 'x'}), 4},
      {"ESC D past 32 stops", kESC, 'D', std::string(40, '\x01'), 32},
      {"ESC & two characters of 3 rows", kESC, '&',
       Bytes({3, 'A', 'B', 1, 1, 2, 3, 2, 1, 2, 3, 4, 5, 6, 'x'}), 14},
      {"ESC * 24-dot, 2 columns", kESC, '*', Bytes({33, 2, 0, 1, 2, 3, 4, 5, 6, 'x'}), 9},
      {"ESC ( A beeper", kESC, '(', Bytes({'A', 3, 0, 1, 2, 3, 'x'}), 6},
      {"GS ( L 300 bytes", kGS, '(', Bytes({'L', 0x2C, 0x01}) + std::string(301, 'x'), 303},
      {"GS 8 L", kGS, '8', Bytes({'L', 2, 0, 0, 0, 9, 9, 'x'}), 7},
      {"GS 8 L past the end", kGS, '8', Bytes({'L', 0xFF, 0xFF, 0xFF, 0xFF, 9}), kCutOff},
      {"GS * 1 x 2", kGS, '*', Bytes({1, 2}) + std::string(17, 'x'), 18},
      {"GS V 0", kGS, 'V', Bytes({0, 'x'}), 1},
      {"GS V 66 n", kGS, 'V', Bytes({66, 3, 'x'}), 2},
      {"GS k form A", kGS, 'k', Bytes({4, 'A', 'B', 0, 'x'}), 4},
      {"GS k form A without NUL", kGS, 'k', Bytes({4, 'A', 'B'}), kCutOff},
      {"GS k form B", kGS, 'k', Bytes({73, 2, 'A', 'B', 'x'}), 4},
      {"GS v 0 2 x 2", kGS, 'v', Bytes({'0', 0, 2, 0, 2, 0, 1, 2, 3, 4, 'x'}), 10},
      {"GS v 0 header cut off", kGS, 'v', Bytes({'0', 0, 2}), kCutOff},
      {"FS q one 1 x 1 image", kFS, 'q', Bytes({1, 1, 0, 1, 0}) + std::string(9, 'x'), 13},
      {"FS 2 user Kanji", kFS, '2', std::string(75, 'x'), 74},
      {"FS & Kanji on", kFS, '&', "x", 0},
      {"DLE EOT 1", kDLE, 0x04, Bytes({1, 'x'}), 1},
      {"DLE EOT 7 a", kDLE, 0x04, Bytes({7, 1, 'x'}), 2},
      {"DLE DC4 8", kDLE, 0x14, Bytes({8, 1, 3, 20, 1, 6, 2, 8, 'x'}), 8},
      {"ESC 3 cut off", kESC, '3', "", kCutOff},
      {"unknown ESC", kESC, 0x01, "x", kUnknown},
      {"unknown GS", kGS, 0x7F, "x", kUnknown},
      {"high command byte", kFS, 0xC8, "x", kUnknown},
      {"unknown DLE", kDLE, 'x', "x", kUnknown},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // kCutOff is a value and passes through value_or unchanged, so cut off and unknown stay
    // distinct.
    EXPECT_EQ(ParameterLength(c.prefix, c.command, c.params).value_or(kUnknown), c.want);
  }
}

TEST(PreviewCommandLengthsTest, GB18030SequenceLengths) {
  const struct Case {
    std::string bytes;
    // 0 where the bytes start no complete multi-byte sequence, as with plain ASCII or a lead byte
    // on its own.
    std::size_t want;
  } kCases[] = {
      {"\xD6\xD0", 2}, {"\x81\x40", 2},     {"\xFE\xFE", 2},         {"\x81\x30\x84\x36", 4},
      {"A\xD6", 0},    {"\xD6", 0},         {"\x80\x40", 0},         {"\xFF\x40", 0},
      {"\x81\x7F", 0}, {"\x81\x30\x84", 0}, {"\x81\x30\x30\x30", 0},
  };
  GB18030Decoder decoder;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(GB18030Length(c.bytes), c.want);
  }
  EXPECT_EQ(decoder.Decode("\xD6\xD0"), U'中');
  EXPECT_EQ(decoder.Decode("\x94\x39\xFC\x36"), U'😀');
  // An incomplete sequence decodes to the replacement character.
  EXPECT_EQ(decoder.Decode("\xA1"), U'\uFFFD');
}

}  // namespace
}  // namespace tarnwick::ticket_preview
