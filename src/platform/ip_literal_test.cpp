/*
 * Checks the literal parsers and the IPv6 classifiers against the system's real address reader.
 */
#include "platform/ip_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarnwick::platform {
namespace {

using namespace std::string_view_literals;

TEST(IPLiteral, ReadsBytesInNetworkOrder) {
  EXPECT_EQ(ParseIPv4Literal("127.0.0.1"), (IPv4Bytes{127, 0, 0, 1}));
  EXPECT_EQ(ParseIPv4Literal("192.168.1.254"), (IPv4Bytes{192, 168, 1, 254}));
  const auto v6 = ParseIPv6Literal("fe80::1:2");
  ASSERT_TRUE(v6);
  EXPECT_EQ((*v6)[0], 0xfe);
  EXPECT_EQ((*v6)[1], 0x80);
  // The last two groups fill bytes 12 to 15, high byte first, so the 1 lands at index 13 and the 2
  // at 15.
  EXPECT_EQ((*v6)[13], 1);
  EXPECT_EQ((*v6)[15], 2);
}

TEST(IPLiteral, RefusesWhatIsNoLiteral) {
  // The sv suffix keeps each literal's full length, so the text with \0 reaches the parser whole;
  // as a plain C string it would end at the NUL and pass as 127.0.0.1.
  for (const std::string_view text :
       {""sv, "localhost"sv, "1.2.3"sv, "1.2.3.256"sv, "127.0.0.1:80"sv, " 127.0.0.1"sv,
        "127.0.0.1\0evil"sv, "::1"sv}) {
    EXPECT_FALSE(IsIPv4Literal(text)) << std::string(text);
  }
  for (const std::string_view text :
       {""sv, "[::1]"sv, "::1:"sv, "1::2::3"sv, "127.0.0.1"sv, "::1\0x"sv, "fe80::1%eth0"sv}) {
    EXPECT_FALSE(IsIPv6Literal(text)) << std::string(text);
  }
  EXPECT_TRUE(IsIPv6Literal("::ffff:127.0.0.1"));
}

TEST(IPLiteral, TellsSpecialIPv6Addresses) {
  struct Case {
    std::string_view text;
    bool loopback, unspecified, link_local;
  };
  // febf::1 and fec0::1 sit on either side of the end of fe80::/10, and 1::1 ends like the
  // loopback address but has a nonzero byte earlier.
  for (const Case& c : {Case{"::1", true, false, false}, Case{"::", false, true, false},
                        Case{"fe80::1", false, false, true}, Case{"febf::1", false, false, true},
                        Case{"fec0::1", false, false, false}, Case{"::2", false, false, false},
                        Case{"1::1", false, false, false}}) {
    const auto addr = ParseIPv6Literal(c.text);
    ASSERT_TRUE(addr) << c.text;
    EXPECT_EQ(IsLoopback(*addr), c.loopback) << c.text;
    EXPECT_EQ(IsUnspecified(*addr), c.unspecified) << c.text;
    EXPECT_EQ(IsLinkLocal(*addr), c.link_local) << c.text;
  }
}

TEST(IPLiteral, FindsTheMappedIPv4Address) {
  EXPECT_EQ(MappedIPv4(*ParseIPv6Literal("::ffff:127.1.2.3")), (IPv4Bytes{127, 1, 2, 3}));
  // These miss the mapped prefix one way each: zeros at bytes 10 and 11, a nonzero byte among the
  // first ten, and 0xfe at byte 11.
  EXPECT_EQ(MappedIPv4(*ParseIPv6Literal("::127.1.2.3")), std::nullopt);
  EXPECT_EQ(MappedIPv4(*ParseIPv6Literal("1::ffff:127.1.2.3")), std::nullopt);
  EXPECT_EQ(MappedIPv4(*ParseIPv6Literal("::fffe:127.1.2.3")), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::platform
