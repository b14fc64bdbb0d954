// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine/NuvraMachine.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct FormatCase {
    double value;
    const char* text;
};

class FormatValueTest : public ::testing::TestWithParam<FormatCase> {};
// The texts hold commas and signs, which a test name may not contain, and several cases share a
// text such as "0". The index passed to CaseName tells those apart.
std::string Shown(const ::testing::TestParamInfo<FormatCase>& info) {
    return CaseName(info.index, std::string("shows ") + info.param.text);
}

TEST_P(FormatValueTest, WritesTheSchoolFormat) {
    EXPECT_EQ(CNuvraMachine::FormatValue(GetParam().value), GetParam().text) << "value " << GetParam().value;
}

// The value is cut to whole thousandths, then rounded to hundredths with halves going away from
// zero. 0.145 gives 145 and then 0,15. 1.005 times 1000 is just under 1005 in a double, so it is
// cut to 1004 and shows 1, whereas 2.675 reaches 2675 and shows 2,68. Zeros at the end of the
// decimals go, and the comma with them when none are left. The sign survives even when the digits
// vanish: -0.004 shows -0.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatValueTest,
    ::testing::Values(FormatCase{0.0, "0"}, FormatCase{2.5, "2,5"}, FormatCase{2.5 * 3, "7,5"},
                      FormatCase{100.0, "100"}, FormatCase{0.05, "0,05"}, FormatCase{1.0 / 3, "0,33"},
                      FormatCase{2.0 / 3, "0,67"}, FormatCase{-2.0 / 3, "-0,67"}, FormatCase{0.234, "0,23"},
                      FormatCase{0.999, "1"}, FormatCase{0.004, "0"}, FormatCase{0.005, "0,01"},
                      FormatCase{-0.004, "-0"}, FormatCase{-0.0, "-0"}, FormatCase{0.145, "0,15"},
                      FormatCase{1.005, "1"}, FormatCase{2.675, "2,68"},
                      // trailing zeros and tiny values
                      FormatCase{0.1, "0,1"}, FormatCase{2.0, "2"}, FormatCase{1e-9, "0"},
                      FormatCase{-1e-9, "-0"}, FormatCase{0.0099, "0,01"}, FormatCase{10000.0, "10000"},
                      FormatCase{-12.34, "-12,34"}),
    Shown);

// Beyond 32 bits of thousandths: all integer digits and hundredths by the
// same truncate-then-round rule, never undefined behaviour.
INSTANTIATE_TEST_SUITE_P(
    BeyondTheCard, FormatValueTest,
    ::testing::Values(
        FormatCase{1e12, "1000000000000"}, FormatCase{-2.5e10, "-25000000000"},
        FormatCase{2147483.648, "2147483,65"}, FormatCase{1e7 + 0.125, "10000000,13"},
        FormatCase{9999999.999, "10000000"},
        FormatCase{99999999.9951, "100000000"},  // carry through every digit
        FormatCase{12345678901.235, "12345678901,24"},
        // Past 2^53 thousandths the double product would invent
        // hundredths; the value's own digits are shown.
        FormatCase{9223372036854776.0, "9223372036854776"},
        FormatCase{4503599627370495.5, "4503599627370495,5"}, FormatCase{1e15 + 0.125, "1000000000000000,13"},
        FormatCase{1e306,
                   "10000000000000000172160645967364548288310878250132389823288920178923806712445750479879204"
                   "51875459594568606138861698291060311049225532948520696938805711440650122628514669428460356"
                   "99262496802832955068922417528434673006071608882921425543969463011979454650551241561798214"
                   "3262670862918816362862119154749127262208"},
        FormatCase{std::numeric_limits<double>::max(),
                   "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
                   "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
                   "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
                   "168738177180919299881250404026184124858368"},
        FormatCase{std::numeric_limits<double>::infinity(), "infini"},
        FormatCase{-std::numeric_limits<double>::infinity(), "-infini"},
        FormatCase{std::numeric_limits<double>::quiet_NaN(), "IMPOSSIBLE"}),
    Shown);

// The limit applies to the value in thousandths, 2147483640, a little under the largest signed
// 32-bit number, 2147483647. Both sides of it are tried with neighbouring doubles, so a comparison
// that is off by the smallest step fails.
TEST(FormatResultTest, FlagsValuesTooLargeForTheCard) {
    CNuvraMachine m;
    // No double has a 1000-fold of exactly 2147483640: take the largest
    // whose 1000-fold stays at or under it, then the next one above.
    double last = 2147483.64;
    while (1000.0 * last > 2147483640.0) last = std::nextafter(last, 0.0);
    // The second argument only gives the direction; the result is the very next double above.
    const double first = std::nextafter(last, 1e300);
    // Whether the thousandths come out as 2147483640 or are cut to 2147483639, rounding to
    // hundredths gives ,64.
    EXPECT_EQ(m.FormatResult(last), "2147483,64");
    EXPECT_FALSE(m.m_bOverflow);
    // The limit concerns the magnitude, so the negative value behaves like the positive one. The
    // returned text is ignored here because the flag is what counts.
    m.FormatResult(-last);
    EXPECT_FALSE(m.m_bOverflow);

    m.FormatResult(first);
    EXPECT_TRUE(m.m_bOverflow);
    m.FormatResult(-first);
    EXPECT_TRUE(m.m_bOverflow);
    m.FormatResult(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(m.m_bOverflow);
    // NaN compares false with everything, so a plain "greater than the limit" test would not flag
    // it.
    m.FormatResult(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(m.m_bOverflow);
    // The flag describes the latest call and is not cumulative: a small value clears what the NaN
    // set.
    m.FormatResult(1.0);
    EXPECT_FALSE(m.m_bOverflow);
    EXPECT_EQ(m.FormatResult(2147483.0), "2147483");
}

// The second comma stays, and this is what stops the number there: "1,2,3" becomes "1.2,3" and
// reads as 1.2 in the cases further down.
TEST(CommaToPointTest, ReplacesOnlyTheFirstComma) {
    EXPECT_EQ(CNuvraMachine::CommaToPoint("2,5"), "2.5");
    EXPECT_EQ(CNuvraMachine::CommaToPoint("1,2,3"), "1.2,3");
    EXPECT_EQ(CNuvraMachine::CommaToPoint("12"), "12");
    EXPECT_EQ(CNuvraMachine::CommaToPoint(""), "");
}

struct ReadCase {
    const char* text;
    double value;
};

class ReadTypedNumberTest : public ::testing::TestWithParam<ReadCase> {};
std::string Typed(const ::testing::TestParamInfo<ReadCase>& info) {
    // The empty text gets a wording of its own, since "reads " followed by nothing would say
    // little in a test list.
    return CaseName(info.index, *info.param.text ? std::string("reads ") + info.param.text : "reads nothing");
}

// Reading stops at the first character that cannot continue the number, and what came before
// counts. "1e+" has an exponent without digits and reads as 1. "-infini", the text FormatValue
// writes for minus infinity, reads back as that value. 1e-320 is below the normal range but is
// kept, while 2e-324 is less than half the smallest double and becomes 0.
TEST_P(ReadTypedNumberTest, ReadsTheLeadingDecimalNumber) {
    const double got = CNuvraMachine::ReadTypedNumber(GetParam().text);
    EXPECT_EQ(got, GetParam().value) << '"' << GetParam().text << '"';
    // 0.0 and -0.0 compare equal, so the sign needs its own check: "-0" must keep the minus, while
    // "-", "--5" and "-nan" hold no number and give a positive zero.
    EXPECT_EQ(std::signbit(got), std::signbit(GetParam().value)) << '"' << GetParam().text << '"';
}

// After the first comma is replaced, ",5" is ".5" and "1.5,2" is "1.5.2", which ends at the second
// point. In "5-3" the minus ends the number, and in "--5" the second sign comes before any digit,
// which leaves 0.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, ReadTypedNumberTest,
                         ::testing::Values(ReadCase{"2,5", 2.5}, ReadCase{",5", 0.5}, ReadCase{"-,5", -0.5},
                                           ReadCase{"1,2,3", 1.2}, ReadCase{"5-3", 5.0}, ReadCase{"--5", 0.0},
                                           ReadCase{"-", 0.0}, ReadCase{"", 0.0}, ReadCase{"1.5", 1.5},
                                           ReadCase{"1.5,2", 1.5}, ReadCase{"2,50", 2.5},
                                           ReadCase{"abc", 0.0}),
                         Typed);

// Only the decimal grammar and infinity: what a wider reader would take
// reads as its decimal prefix or 0.
INSTANTIATE_TEST_SUITE_P(Grammar, ReadTypedNumberTest,
                         ::testing::Values(ReadCase{"  \t12", 12.0}, ReadCase{"+7", 7.0},
                                           ReadCase{"1e5", 100000.0}, ReadCase{"1E-2", 0.01},
                                           ReadCase{"1e", 1.0}, ReadCase{"1e+", 1.0}, ReadCase{"2.e1", 20.0},
                                           ReadCase{".", 0.0}, ReadCase{"0x1A", 0.0},
                                           ReadCase{"inf", std::numeric_limits<double>::infinity()},
                                           ReadCase{"-infinity", -std::numeric_limits<double>::infinity()},
                                           ReadCase{" +INF", std::numeric_limits<double>::infinity()},
                                           ReadCase{"-infini", -std::numeric_limits<double>::infinity()},
                                           ReadCase{"in", 0.0}, ReadCase{"nan", 0.0}, ReadCase{"-nan", 0.0},
                                           ReadCase{"1e999", std::numeric_limits<double>::infinity()},
                                           ReadCase{"-1e999", -std::numeric_limits<double>::infinity()},
                                           ReadCase{"1e-999", 0.0}, ReadCase{"12abc", 12.0},
                                           ReadCase{" - 5", 0.0}, ReadCase{"-0", -0.0},
                                           ReadCase{"1e-320", 1e-320}, ReadCase{"2e-324", 0.0}),
                         Typed);

// Out of range without an exponent, or with one that brings it back.
TEST(ReadNumberTest, LongDigitStringsOverflowOrUnderflowLikeTheCReader) {
    const std::string zeros(400, '0');
    // 1 followed by 400 zeros is 1e400, past the largest double of about 1.8e308.
    EXPECT_EQ(CNuvraMachine::ReadNumber("1" + zeros), std::numeric_limits<double>::infinity());
    EXPECT_EQ(CNuvraMachine::ReadNumber("0." + zeros + "1"), 0.0);
    // The digits alone would overflow, but 1e400 times 1e-395 is 100000. The range may therefore
    // be judged only after the exponent is applied. The next line does the same at the small end:
    // 1e-401 times 1e300 is 1e-101.
    EXPECT_EQ(CNuvraMachine::ReadNumber("1" + zeros + "e-395"), 100000.0);
    EXPECT_EQ(CNuvraMachine::ReadNumber("." + zeros + "1e300"), 1e-101);
}

// The French run is only worth something if the process really reads and
// writes numbers with a comma there.
TEST(LocaleTest, FrenchRunUsesTheCommaLocale) {
    const char* lang = std::getenv("LC_ALL");
    // rfind with position 0 can match only at the start, so this is a prefix test that accepts
    // values such as fr_FR.UTF-8.
    if (lang == nullptr || std::string(lang).rfind("fr", 0) != 0) GTEST_SKIP() << "not the French run";
    // The environment variable alone changes nothing in a C program until setlocale is called, so
    // this confirms that the process has taken the locale up.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(CNuvraMachine::FormatValue(2.5), "2,5");
    // The point must still be read as the decimal separator. A reader that follows the locale
    // would stop at it and return 2.
    EXPECT_EQ(CNuvraMachine::ReadNumber("2.5"), 2.5);
}

// Counterpart of ReadTypedNumber, which yields 2.5 for the same text because it converts the comma
// first.
TEST(ReadNumberTest, DoesNotTurnTheCommaIntoAPoint) {
    // The store's own reading: a comma ends the number.
    EXPECT_EQ(CNuvraMachine::ReadNumber("2,5"), 2.0);
    EXPECT_EQ(CNuvraMachine::ReadNumber("0.333333"), 0.333333);
}

}  // namespace
