#include <gtest/gtest.h>

#include <string>

#include "shared/argument_values.h"
#include "support/parse_helpers.h"

namespace {

TEST(TrimBlanks, RemovesOnlySpaceTabCrLfAtBothEnds) {
  EXPECT_EQ(trimBlanks(" \t\r\nab c\n\r\t "), "ab c");
  EXPECT_EQ(trimBlanks(""), "");
  EXPECT_EQ(trimBlanks(" \t\r\n"), "");
  EXPECT_EQ(trimBlanks("x"), "x");
  EXPECT_EQ(trimBlanks("\vx\f"), "\vx\f");
  EXPECT_EQ(trimBlanks("\xC2\xA0x"), "\xC2\xA0x");
}

struct Uint32Case {
  const char* text;
  uint32_t expected;
};

class ParseUint32Accepts : public testing::TestWithParam<Uint32Case> {};

TEST_P(ParseUint32Accepts, Converts) { EXPECT_EQ(parseUint32(GetParam().text, "channels"), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Values, ParseUint32Accepts,
                         testing::Values(Uint32Case{"0", 0}, Uint32Case{" \t7\r\n", 7}, Uint32Case{"0x10", 16},
                                         Uint32Case{"0X1f", 31}, Uint32Case{"010", 8}, Uint32Case{"-0", 0},
                                         Uint32Case{"+12", 12}, Uint32Case{"4294967295", 4294967295u},
                                         Uint32Case{"0xFFFFFFFF", 4294967295u}));

class ParseUint32Rejects : public testing::TestWithParam<const char*> {};

TEST_P(ParseUint32Rejects, NamesOptionAndUntrimmedValue) {
  const std::string text = GetParam();
  EXPECT_EQ(errorOf([&] { parseUint32(text, "packet_limit"); }), "Invalid integer for packet_limit: " + text);
}

INSTANTIATE_TEST_SUITE_P(Values, ParseUint32Rejects,
                         testing::Values("", "  ", "7x", " 7x ", "-1", "4294967296", "18446744073709551616", "0x",
                                         "08", "1.5", "1 2", "--1", "abc"));

struct DoubleCase {
  const char* text;
  double expected;
};

class ParseDoubleAccepts : public testing::TestWithParam<DoubleCase> {};

TEST_P(ParseDoubleAccepts, Converts) {
  EXPECT_DOUBLE_EQ(parseDouble(GetParam().text, "duration_ms"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ParseDoubleAccepts,
                         testing::Values(DoubleCase{"1e3", 1000.0}, DoubleCase{" 2.5\t", 2.5}, DoubleCase{"-3", -3.0},
                                         DoubleCase{".5", 0.5}, DoubleCase{"0x1p4", 16.0}, DoubleCase{"+0", 0.0}));

class ParseDoubleRejects : public testing::TestWithParam<const char*> {};

TEST_P(ParseDoubleRejects, NamesOptionAndUntrimmedValue) {
  const std::string text = GetParam();
  EXPECT_EQ(errorOf([&] { parseDouble(text, "gate_hz"); }), "Invalid floating point value for gate_hz: " + text);
}

INSTANTIATE_TEST_SUITE_P(Values, ParseDoubleRejects,
                         testing::Values("", " ", "inf", "-infinity", "nan", "1e999", "-1e999", "1.5x", " 2 3 ",
                                         "abc"));

struct RangeCase {
  const char* text;
  AdcRange expected;
};

class ParseAdcRangeAccepts : public testing::TestWithParam<RangeCase> {};

TEST_P(ParseAdcRangeAccepts, MatchesOneOfSix) { EXPECT_EQ(parseAdcRange(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Values, ParseAdcRangeAccepts,
                         testing::Values(RangeCase{"10", AdcRange::v10}, RangeCase{"10.0", AdcRange::v10},
                                         RangeCase{"1e1", AdcRange::v10}, RangeCase{" 5 ", AdcRange::v5},
                                         RangeCase{"2", AdcRange::v2}, RangeCase{"1", AdcRange::v1},
                                         RangeCase{"0.50", AdcRange::v0_5}, RangeCase{".5", AdcRange::v0_5},
                                         RangeCase{"5e-1", AdcRange::v0_5}, RangeCase{"0.2", AdcRange::v0_2}));

TEST(ParseAdcRange, RejectsOtherNumbersAndNonNumbers) {
  EXPECT_EQ(errorOf([] { parseAdcRange("0.3"); }), "Unsupported E-502 range: 0.3");
  EXPECT_EQ(errorOf([] { parseAdcRange(" -5 "); }), "Unsupported E-502 range:  -5 ");
  EXPECT_EQ(errorOf([] { parseAdcRange("abc"); }), "Invalid floating point value for range: abc");
}

TEST(AdcRangeVolts, GivesHalfSpanAndRefusesUnknownValues) {
  EXPECT_EQ(adcRangeVolts(AdcRange::v10), 10.0);
  EXPECT_EQ(adcRangeVolts(AdcRange::v5), 5.0);
  EXPECT_EQ(adcRangeVolts(AdcRange::v2), 2.0);
  EXPECT_EQ(adcRangeVolts(AdcRange::v1), 1.0);
  EXPECT_EQ(adcRangeVolts(AdcRange::v0_5), 0.5);
  EXPECT_EQ(adcRangeVolts(AdcRange::v0_2), 0.2);
  EXPECT_EQ(errorOf([] { adcRangeVolts(static_cast<AdcRange>(6)); }), "Unknown ADC range enum");
}

struct Ipv4Case {
  const char* text;
  uint32_t expected;
};

class ParseIpv4Accepts : public testing::TestWithParam<Ipv4Case> {};

TEST_P(ParseIpv4Accepts, PacksFirstByteHighest) { EXPECT_EQ(parseIpv4(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Values, ParseIpv4Accepts,
                         testing::Values(Ipv4Case{"192.168.0.10", 0xC0A8000Au}, Ipv4Case{" 10 . 0.0.5\t", 0x0A000005u},
                                         Ipv4Case{"1.2.3.4.", 0x01020304u},
                                         Ipv4Case{"192.168.000.010", 0xC0A80008u},
                                         Ipv4Case{"0xff.0.0.1", 0xFF000001u},
                                         Ipv4Case{"255.255.255.255", 0xFFFFFFFFu}));

struct Ipv4Failure {
  const char* text;
  const char* message;
};

class ParseIpv4Rejects : public testing::TestWithParam<Ipv4Failure> {};

TEST_P(ParseIpv4Rejects, WithItsMessage) {
  EXPECT_EQ(errorOf([this] { parseIpv4(GetParam().text); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParseIpv4Rejects,
    testing::Values(Ipv4Failure{"", "Invalid IPv4 address: "}, Ipv4Failure{"1.2.3", "Invalid IPv4 address: 1.2.3"},
                    Ipv4Failure{"1.2.3.", "Invalid IPv4 address: 1.2.3."},
                    Ipv4Failure{"1.2.3.4.5", "Invalid IPv4 address: 1.2.3.4.5"},
                    Ipv4Failure{"1.2.3.4..", "Invalid IPv4 address: 1.2.3.4.."},
                    Ipv4Failure{"1.2.3.256", "IPv4 byte out of range: 256"},
                    Ipv4Failure{"1.2. 300 .4", "IPv4 byte out of range:  300 "},
                    Ipv4Failure{"1..2.3", "Invalid integer for ip: "},
                    Ipv4Failure{"1.2.x.4", "Invalid integer for ip: x"},
                    Ipv4Failure{"-1.2.3.4", "Invalid integer for ip: -1"}));

}  // namespace
