/*
 * Checks job titles and error values with fixed inputs; no printer or Windows call is involved.
 */
#include "spooler/windows_spool.h"

#include <gtest/gtest.h>

namespace tarnwick::spooler {
namespace {

TEST(WindowsSpool, JobsAreNamedAsOnTheOtherSystems) {
  EXPECT_EQ(RawDocInfoOf("Order #1024"), (RawDocInfo{"Order #1024", "RAW"}));
  EXPECT_EQ(RawDocInfoOf(" \t"), (RawDocInfo{"Tarnwick Receipt", "RAW"}));
  // The expected text is a raw string: the newline and escape byte must come out as visible
  // backslash sequences, not as control characters.
  EXPECT_EQ(RawDocInfoOf("Order #1\n\x1b[2J").doc_name, R"(Order #1\n\x1b[2J)");
  EXPECT_EQ(DriverDocName(""), "Tarnwick Document");
  // Outer spaces survive here, though a name of nothing but whitespace falls back to the default
  // title.
  EXPECT_EQ(DriverDocName(" Label 9 "), " Label 9 ");
}

TEST(WindowsSpool, ErrorsCarryWindowsOwnTextAndKind) {
  struct Case {
    std::uint32_t code;
    ErrorKind kind;
  } const cases[] = {{1801, ErrorKind::NotFound}, {5, ErrorKind::Refused}, {31, ErrorKind::Io}};
  // The system text stays the same in each case, so the kind can only come from the code.
  for (const auto& c : cases) {
    const Error e =
        WindowsPrintError("Front \"Desk\"", "OpenPrinter", c.code, "the printer name is invalid");
    EXPECT_EQ(e.message,
              "Windows printer \"Front \\\"Desk\\\"\": OpenPrinter failed: the printer name is "
              "invalid");
    EXPECT_EQ(e.kind, c.kind);
  }
}

}  // namespace
}  // namespace tarnwick::spooler
