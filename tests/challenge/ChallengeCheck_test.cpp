// SPDX-License-Identifier: GPL-3.0-or-later
#include "challenge/ChallengeCheck.h"
#include "machine/NuvraMachine.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Judges a proposed function against a hidden one, through a table that one parameterized test
// runs and separate tests for the seen inputs, the built-in test inputs and the closing text. A
// row gives both functions and the inputs already seen. The seen inputs come first, in their
// order, and the built-in ones decide only when no seen input differs. Functions are compared by
// what the cards show, so a difference too small to be displayed counts as none. The French texts
// are compared word for word, decimal comma included.
struct CheckCase {
    const char* shows;
    // Each is a kind, then a, then b: {FT_AFFINE, 3, 1} is 3x + 1. A constant keeps its value in
    // a, so {FT_CONSTANT, 5, 0} equals {FT_AFFINE, 0, 5}.
    ChallengeFunction hidden, proposal;
    // Written as on the cards, "0,5" for one half. The order counts: with 1, 5, 2 seen, 3x + 1 and
    // 4x both give 4 at 1, then 16 and 20 at 5, so 5 is answered although 2 differs as well.
    std::vector<std::string> seen;
    // Empty when the proposal is right.
    std::string answer;
};

const CheckCase kCases[] = {
    // Forms of one function.
    {"2x and 2x + 0", {FT_LINEAR, 2, 0}, {FT_AFFINE, 2, 0}, {"1", "2"}, ""},
    {"a constant and 0x + b", {FT_CONSTANT, 5, 0}, {FT_AFFINE, 0, 5}, {}, ""},
    {"a constant and 0x² + b", {FT_CONSTANT, -3, 0}, {FT_SQUARE, 0, -3}, {"7"}, ""},
    {"a constant and 0x³ + b", {FT_CONSTANT, 2.5, 0}, {FT_CUBE, 0, 2.5}, {}, ""},
    {"-2x and -2x + 0, whose card at 0 reads -0", {FT_LINEAR, -2, 0}, {FT_AFFINE, -2, 0}, {"0"}, ""},
    {"b of ax ignored", {FT_LINEAR, 4, 0}, {FT_LINEAR, 4, 9}, {}, ""},
    {"a difference the cards do not show", {FT_CONSTANT, 2, 0}, {FT_CONSTANT, 2.001, 0}, {}, ""},
    {"the coefficient typed 0,1 and the machine's",
     {FT_AFFINE, 0.1, 0.3},
     {FT_AFFINE, 1 / 10.0, 3 / 10.0},
     {},
     ""},
    // Agreeing on the seen inputs, not on the test inputs.
    {"x² and x agree at 0 and 1", {FT_SQUARE, 1, 0}, {FT_LINEAR, 1, 0}, {"0", "1"}, "Essaie x = 2."},
    {"2x and x² agree at 2", {FT_LINEAR, 2, 0}, {FT_SQUARE, 1, 0}, {"2"}, "Essaie x = 1."},
    {"0/x + 3 is no constant at 0", {FT_CONSTANT, 3, 0}, {FT_INVERSE, 0, 3}, {"1", "2"}, "Essaie x = 0."},
    {"0√x + 2 is no constant below 0", {FT_CONSTANT, 2, 0}, {FT_ROOT, 0, 2}, {"0", "4"}, "Essaie x = -1."},
    {"√x and √x + 1 are both IMPOSSIBLE below 0",
     {FT_ROOT, 1, 0},
     {FT_ROOT, 1, 1},
     {"-1", "-4"},
     "Essaie x = 0."},
    {"x² and x³ both DEPASSEMENT at 50000", {FT_SQUARE, 1, 0}, {FT_CUBE, 1, 0}, {"50000"}, "Essaie x = 2."},
    {"x³ and x³ + 0,001 part at -0,5 on the cards",
     {FT_CUBE, 1, 0},
     {FT_CUBE, 1, 0.001},
     {"1", "2"},
     "Essaie x = -0,5."},
    // A seen input that differs, with both cards.
    {"the first seen input that differs",
     {FT_AFFINE, 3, 1},
     {FT_AFFINE, 3, 2},
     {"1", "2", "3"},
     "Pour x = 1, ta fonction donne 5 ; la machine donne 4."},
    {"in the order seen",
     {FT_AFFINE, 3, 1},
     {FT_LINEAR, 4, 0},
     {"1", "5", "2"},
     "Pour x = 5, ta fonction donne 20 ; la machine donne 16."},
    {"a decimal input",
     {FT_LINEAR, 2, 0},
     {FT_LINEAR, 3, 0},
     {"0,5"},
     "Pour x = 0,5, ta fonction donne 1,5 ; la machine donne 1."},
    {"the machine's DEPASSEMENT",
     {FT_SQUARE, 1, 0},
     {FT_LINEAR, 1, 0},
     {"50000"},
     "Pour x = 50000, ta fonction donne 50000 ; la machine donne DEPASSEMENT."},
    {"the machine's IMPOSSIBLE",
     {FT_INVERSE, 1, 0},
     {FT_LINEAR, 1, 0},
     {"1", "0"},
     "Pour x = 0, ta fonction donne 0 ; la machine donne IMPOSSIBLE."},
    {"the proposal's IMPOSSIBLE",
     {FT_AFFINE, 1, 1},
     {FT_ROOT, 1, 1},
     {"0", "-1"},
     "Pour x = -1, ta fonction donne IMPOSSIBLE ; la machine donne 0."},
};

// Empty, there to give TEST_P the type of a row.
class CheckProposalTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckProposalTest, AnswersByTheCardsTexts) {
    const CheckCase& c = GetParam();
    const ProposalVerdict verdict = CheckProposal(c.hidden, c.proposal, c.seen);
    EXPECT_EQ(verdict.right, c.answer.empty());
    if (!verdict.right) {
        EXPECT_EQ(CounterexampleText(verdict.counterexample), c.answer);
    }
    // The same the other way round: right is right both ways.
    EXPECT_EQ(CheckProposal(c.proposal, c.hidden, c.seen).right, verdict.right);
}

// The prefix makes this suite Table/CheckProposalTest, apart from the plain CheckProposalTest
// below.
INSTANTIATE_TEST_SUITE_P(Table, CheckProposalTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return CaseName(info.index, info.param.shows); });

TEST(CheckProposalTest, ASeenCounterexampleNamesWhatTheCardsShowed) {
    // The pupil's turns on 3x + 1 from 1: the machine's own cards.
    CNuvraMachine m;
    m.m_nFunctionType = FT_AFFINE;
    m.m_dA = 3;
    m.m_dB = 1;
    m.m_dX = 0;
    std::vector<std::string> seen;
    std::vector<std::string> shown;
    for (int turn = 0; turn < 2; ++turn) {
        m.Step();
        seen.push_back(m.m_strInput);
        shown.push_back(m.m_strOutput);
    }
    // 3x lies 1 below 3x + 1 at every x, so the first seen input must already be the
    // counterexample, told in the very strings of its card.
    const ProposalVerdict verdict = CheckProposal({FT_AFFINE, 3, 1}, {FT_LINEAR, 3, 0}, seen);
    ASSERT_FALSE(verdict.right);
    EXPECT_TRUE(verdict.counterexample.seen);
    EXPECT_EQ(verdict.counterexample.input, seen[0]);
    EXPECT_EQ(verdict.counterexample.machine, shown[0]);
}

TEST(ChallengeTestInputsTest, CoverNegativesDecimalsZeroAndLargeValues) {
    const std::vector<double>& inputs = ChallengeTestInputs();
    EXPECT_GE(inputs.size(), 40u);
    int negative = 0, decimal = 0, zero = 0, large = 0;
    for (double x : inputs) {
        // A comparison adds 0 or 1, and one input may count in several sums: -0.5 is both negative
        // and decimal.
        negative += x < 0;
        decimal += x != std::floor(x);
        zero += x == 0;
        large += std::fabs(x) >= 100000;
        // Every one reads back from its own card text.
        EXPECT_EQ(CNuvraMachine::ReadTypedNumber(CNuvraMachine::FormatValue(x)), x) << x;
    }
    EXPECT_GE(negative, 10);
    EXPECT_GE(decimal, 8);
    // Exactly one, and -0 == 0 holds, so a list with both 0 and -0 would fail.
    EXPECT_EQ(zero, 1);
    EXPECT_GE(large, 3);
}

// French keeps the singular for 0 as for 1, hence "0 tour"; the plural starts at 2.
TEST(FoundTextTest, CountsTurnsAndProposalsInFrench) {
    EXPECT_EQ(FoundText(6, 2), "Bravo ! Trouvée en 6 tours et 2 essais.");
    EXPECT_EQ(FoundText(1, 1), "Bravo ! Trouvée en 1 tour et 1 essai.");
    EXPECT_EQ(FoundText(0, 1), "Bravo ! Trouvée en 0 tour et 1 essai.");
}

}  // namespace
