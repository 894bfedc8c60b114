/*
 * Pins which strings count as a printer address and which problem FindBadTextField reports first.
 * Both tests work in memory: one runs a table through IsPrinterAddress, the other changes a single
 * Config step by step, so each check depends on the values set before it.
 */
#include "config/field_limits.h"

#include <gtest/gtest.h>

namespace tarnwick::config {
namespace {

TEST(PrinterAddress, IsAnIPAddressOrAHostName) {
  const struct {
    std::string host;
    bool ok;
  } cases[] = {
      {"192.168.1.200", true},
      {"printer.local", true},
      {"front-desk_2", true},
      {"printer.example.", true},  // fully qualified
      {"fe80::1", true},
      {"::ffff:192.168.1.9", true},
      {"", false},
      {"192.168.1.200:9100", false},  // the port has a field of its own
      {"http://192.168.1.200", false},
      {"192.168.1.200/printer", false},
      {"front desk", false},
      {"[fe80::1]", false},
      {"printer..local", false},
      {".printer", false},
      {"fe80::1%eth0", false},
      {"prïnter", false},
      {std::string(64, 'h'), false},  // a label over 63 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPrinterAddress(c.host), c.ok) << c.host;
  }
}

TEST(FindBadTextField, NamesTheFieldAndWhatIsWrong) {
  Config c;
  EXPECT_FALSE(FindBadTextField(c));
  c.lan_host = "  10.0.0.5  ";  // trimmed as the store trims it
  EXPECT_FALSE(FindBadTextField(c));
  // One colon is no host-name character and is short of the two an IPv6 literal needs, so neither
  // form accepts it.
  c.lan_host = "10.0.0.5:9100";
  auto problem = FindBadTextField(c);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->key, "lan_host");
  EXPECT_EQ(problem->kind, FieldProblem::Kind::NotAnAddress);
  // lan_host is still wrong at this point; 4097 bytes against a limit of 4096 wins.
  c.auth_token = std::string(kMaxAuthTokenBytes + 1, 't');  // the limits are checked first
  problem = FindBadTextField(c);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->key, "auth_token");
  EXPECT_EQ(problem->limit, kMaxAuthTokenBytes);
  EXPECT_EQ(CheckTextFields(c).error().kind, ErrorKind::Invalid);
}

}  // namespace
}  // namespace tarnwick::config
