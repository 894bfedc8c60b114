/*
 * Checks the ESC/POS status code from the request bytes to the state words. The first tests fix
 * what is sent and which bytes count as an answer. The decoding table then combines three answer
 * bytes and expects one state with its detail text. The last test covers the words and the
 * job-holding flag shared by all printer states, including those that the decoder does not return.
 */
#include "printer_status/escpos_status.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::printer_status {
namespace {

// Stands for a request that got no byte, as opposed to one answered with an invalid byte.
constexpr std::optional<std::uint8_t> kNone;

TEST(RealtimeStatus, RequestsAreTheThreeDleEotCommands) {
  EXPECT_EQ(kRealtimeStatusRequests, std::string("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9));
}

// Validity is `(b & 0x93) == 0x12`. For 0x7e the mask leaves 0x12, so it passes; for 0x13 it
// leaves 0x13, so it fails.
TEST(RealtimeStatus, StatusByteHasTheFixedBits) {
  EXPECT_TRUE(IsStatusByte(0x12));
  EXPECT_TRUE(IsStatusByte(0x7e));  // every variable bit set
  EXPECT_FALSE(IsStatusByte(0x00));
  EXPECT_FALSE(IsStatusByte(0x13));  // bit 0 set
  EXPECT_FALSE(IsStatusByte(0x92));  // bit 7 set
  EXPECT_FALSE(IsStatusByte(0x10));  // bit 1 clear
  EXPECT_FALSE(IsStatusByte(0x02));  // bit 4 clear
  EXPECT_FALSE(IsStatusByte(0xff));
}

// The bytes stand in request order: printer, offline cause, paper. Each valid one is 0x12 plus
// flags: 0x1a adds 0x08 (offline) in the first, 0x16 adds 0x04 (cover open) in the second, and
// 0x1e adds 0x0c (near end) in the third. The same byte means different things by position: 0x52
// is an error as cause but paper end as paper.
TEST(RealtimeStatus, DecodesTheMostSpecificCause) {
  struct Case {
    const char* name;
    RealtimeAnswers answers;
    PrinterState state;
    const char* detail;
  };
  // The cause byte 0x97 has the cover bit set, but bits 0 and 7 are set as well, so it is dropped
  // and the offline bit of 0x1a decides. Invalid bytes still appear in the detail when no valid
  // one is left.
  const Case kCases[] = {
      {"ready", {0x12, 0x12, 0x12}, PrinterState::Ready, "ready"},
      // Bit 2 of DLE EOT 1 is the drawer pin, not a fault.
      {"ready, drawer pin high", {0x16, 0x12, 0x12}, PrinterState::Ready, "ready"},
      {"offline alone", {0x1a, 0x12, 0x12}, PrinterState::Offline, "offline"},
      {"cover open", {0x1a, 0x16, 0x12}, PrinterState::CoverOpen, "cover open"},
      {"stopped by paper end", {0x1a, 0x32, 0x12}, PrinterState::PaperOut, "paper out"},
      {"roll sensor paper end bit 5", {0x1a, 0x12, 0x32}, PrinterState::PaperOut, "paper out"},
      {"roll sensor paper end bit 6", {0x12, 0x12, 0x52}, PrinterState::PaperOut, "paper out"},
      {"error", {0x1a, 0x52, 0x12}, PrinterState::Error, "error"},
      {"near end bit 2", {0x12, 0x12, 0x16}, PrinterState::PaperNearEnd, "paper near end"},
      {"near end bit 3", {0x12, 0x12, 0x1a}, PrinterState::PaperNearEnd, "paper near end"},
      // Several causes at once: cover, then paper, then error, then offline, then near end.
      {"cover beats paper and error", {0x1a, 0x76, 0x7e}, PrinterState::CoverOpen, "cover open"},
      {"paper beats error", {0x1a, 0x52, 0x72}, PrinterState::PaperOut, "paper out"},
      {"error beats offline", {0x1a, 0x52, 0x1e}, PrinterState::Error, "error"},
      {"offline beats near end", {0x1a, 0x12, 0x1e}, PrinterState::Offline, "offline"},
      // An invalid byte counts as no answer; the valid ones still decide.
      {"invalid cause byte ignored", {0x1a, 0x97, 0x12}, PrinterState::Offline, "offline"},
      {"invalid printer byte ignored", {0xff, 0x16, 0x12}, PrinterState::CoverOpen, "cover open"},
      {"only the roll answered",
       {kNone, kNone, 0x1e},
       PrinterState::PaperNearEnd,
       "paper near end"},
      {"two answers", {0x12, 0x12, kNone}, PrinterState::Ready, "ready"},
      {"no answer", {kNone, kNone, kNone}, PrinterState::Unknown, "no status answer"},
      {"all invalid",
       {0x00, 0xff, kNone},
       PrinterState::Unknown,
       "no valid status answer (got 00 ff)"},
      // A printer that echoes the request bytes back is not an ESC/POS status answer.
      {"echoed request",
       {0x10, 0x04, 0x01},
       PrinterState::Unknown,
       "no valid status answer (got 10 04 01)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PrinterStatus s = DecodeRealtimeStatus(c.answers);
    EXPECT_EQ(StateWord(s.state), StateWord(c.state));
    // The text is compared exactly, so the hex form in the invalid cases is fixed too: two
    // lower-case digits per byte, with missing answers left out.
    EXPECT_EQ(s.detail, c.detail);
  }
}

// Only the four states in which the printer reports that it cannot print hold jobs. Paused,
// unreachable and unknown do not, so a printer that gives no usable status does not block printing
// by itself.
TEST(PrinterStateWords, WordsAndHolds) {
  struct Case {
    PrinterState state;
    const char* word;
    bool holds;
  };
  const Case kCases[] = {
      {PrinterState::None, "", false},
      {PrinterState::Ready, "ready", false},
      {PrinterState::PaperNearEnd, "paper_near_end", false},
      {PrinterState::PaperOut, "paper_out", true},
      {PrinterState::CoverOpen, "cover_open", true},
      {PrinterState::Offline, "offline", true},
      {PrinterState::Error, "error", true},
      {PrinterState::Paused, "paused", false},
      {PrinterState::Unreachable, "unreachable", false},
      {PrinterState::Unknown, "unknown", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(StateWord(c.state), c.word);
    // A new state needs a row here; the table does not notice an enumerator it lacks.
    EXPECT_EQ(HoldsJobs(c.state), c.holds);
  }
}

}  // namespace
}  // namespace tarnwick::printer_status
