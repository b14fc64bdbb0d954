// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine/NuvraMachine.h"
#include "support/CaseName.h"
#include "support/DefaultSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The machine with its scene hand-overs recorded.
class RecordingMachine : public CNuvraMachine {
public:
    // Each counter goes up by one per call of its hook, so a test reads how often the machine
    // asked its scene for something as the difference between two readings.
    int fits = 0, turns = 0, invalidations = 0, cardInvalidations = 0, caretEnds = 0;

protected:
    // The overrides replace the base behaviour without calling it, so nothing is drawn or timed
    // here. The tests also use this count as proof that a step ran, because Step fits the card
    // texts even when no output can be computed.
    void FitCardTexts() override { ++fits; }
    void StartTurn() override { ++turns; }
    void InvalidateAll() override { ++invalidations; }
    void InvalidateInputCard() override { ++cardInvalidations; }
    void EndCaret() override { ++caretEnds; }
};

// Sets the function alone: x, the start value and the increment stay as they were, and neither
// card changes until the next step.
void SetFunction(CNuvraMachine& m, int kind, double a, double b) {
    m.m_nFunctionType = kind;
    m.m_dA = a;
    m.m_dB = b;
}

// Steps once from x and returns the output card.
std::string OutputAt(CNuvraMachine& m, double x) {
    // Step adds the increment to x before it evaluates, so a zero increment makes it answer for x
    // itself. With the constructor's increment of 1, asking for 3 would give the output for 4.
    m.m_dIncrease = 0.0;
    m.m_dX = x;
    m.Step();
    return m.m_strOutput;
}

TEST(ConstructorTest, HoldsTheDefaultSet) {
    CNuvraMachine m;
    ExpectDefaultSet(m);
    EXPECT_EQ(m.m_nFirstUse, 0);
    // No step has run yet, so the result and both card texts are plain starting values and need
    // not agree with each other.
    EXPECT_EQ(m.m_dResult, 2.0);
    EXPECT_EQ(m.m_strInput, "123");
    EXPECT_EQ(m.m_strOutput, "123");
    EXPECT_TRUE(m.m_bFreshStart);
    EXPECT_FALSE(m.m_bStepTaken || m.m_bEditing || m.m_bOverflow || m.m_bShiftDown);
    // In both animation counters -1 means idle; a value from 0 up means that animation is running.
    EXPECT_EQ(m.m_nTurnStep, -1);
    EXPECT_EQ(m.m_nSolutionStep, -1);
}

struct EvalCase {
    int kind;
    double a, b, x;
    const char* output;
};

class EvaluationTest : public ::testing::TestWithParam<EvalCase> {};
std::string KindAndOutput(const ::testing::TestParamInfo<EvalCase>& info) {
    // GoogleTest wants distinct parameter names made of letters, digits and underscores. Kind and
    // output alone repeat, as in the inverse rows that give IMPOSSIBLE, so the index is passed
    // along with them.
    return CaseName(info.index, "kind " + std::to_string(info.param.kind) + " gives " + info.param.output);
}

TEST_P(EvaluationTest, WritesTheOutputCard) {
    const auto& c = GetParam();
    CNuvraMachine m;
    SetFunction(m, c.kind, c.a, c.b);
    EXPECT_EQ(OutputAt(m, c.x), c.output) << "kind " << c.kind << " x " << c.x;
}

// The constant and linear rows carry b = 9 to show that b is ignored there: 2 * 3 gives 6, not 15.
// The others add b, and the card rounds to two decimals: 2 * sqrt(2) + 1 = 3.828 reads 3,83 and 2
// / 7 + 0.5 = 0.786 reads 0,79. In the linear row with x = 0.996 the card reads 1, so the answer
// is 3 and not 2,99.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EvaluationTest,
    ::testing::Values(
        EvalCase{FT_CONSTANT, 4, 9, 3, "4"}, EvalCase{FT_LINEAR, 2, 9, 3, "6"},
        EvalCase{FT_AFFINE, 2, 1, 3, "7"}, EvalCase{FT_SQUARE, 2, 1, 3, "19"},
        EvalCase{FT_CUBE, 2, 1, 3, "55"}, EvalCase{FT_ROOT, 2, 1, 2, "3,83"},
        EvalCase{FT_INVERSE, 2, 0.5, 7, "0,79"}, EvalCase{FT_LINEAR, -2, 0, 0, "-0"},
        EvalCase{FT_ROOT, 3, 1.5, 0, "1,5"}, EvalCase{FT_ROOT, 3, 1.5, -0.0, "1,5"},
        EvalCase{FT_ROOT, 3, 1.5, -1, "IMPOSSIBLE"}, EvalCase{FT_INVERSE, 1, 0, 0, "IMPOSSIBLE"},
        EvalCase{FT_INVERSE, 1, 0, -0.0, "IMPOSSIBLE"}, EvalCase{FT_CUBE, 1e200, 0, 1e200, "DEPASSEMENT"},
        // f of the number the card shows, not of the decimals it
        // rounds away: the cards read 0, -0, 1 and 0,01.
        EvalCase{FT_INVERSE, 2, 1, 0.004, "IMPOSSIBLE"}, EvalCase{FT_ROOT, 3, 1.5, -0.004, "1,5"},
        EvalCase{FT_LINEAR, 3, 0, 0.996, "3"}, EvalCase{FT_INVERSE, 1, 0, 0.0051, "100"}),
    KindAndOutput);

TEST(EvaluationTest, SquareOverflowsFromTheFirstXBeyondTheCard) {
    CNuvraMachine m;
    SetFunction(m, FT_SQUARE, 1, 0);
    // 1000 * x^2 <= 2147483640 holds up to x = 1465 (1465^2 = 2146225).
    EXPECT_EQ(OutputAt(m, 1465), "2146225");
    EXPECT_FALSE(m.m_bOverflow);
    // 1466^2 = 2149156, and a thousand times that is above 2147483640.
    EXPECT_EQ(OutputAt(m, 1466), "DEPASSEMENT");
    EXPECT_TRUE(m.m_bOverflow);
    // Only the card text is replaced on overflow; the result keeps the true value.
    EXPECT_EQ(m.m_dResult, 1466.0 * 1466.0);
}

// The step first moves x from -1 to 0, where the inverse has no value. x is still advanced, so the
// next step reaches 1 and gives 2 / 1 + 0 = 2.
TEST(EvaluationTest, ImpossibleThenANormalValueOneTurnLater) {
    CNuvraMachine m;
    SetFunction(m, FT_INVERSE, 2, 0);
    m.m_dIncrease = 1;
    m.m_dX = -1;
    m.Step();
    EXPECT_EQ(m.m_strInput, "0");
    EXPECT_EQ(m.m_strOutput, "IMPOSSIBLE");
    m.Step();
    EXPECT_EQ(m.m_strInput, "1");
    EXPECT_EQ(m.m_strOutput, "2");
}

TEST(EvaluationTest, ImpossibleKeepsTheResultAndTheOverflowFlag) {
    CNuvraMachine m;
    SetFunction(m, FT_INVERSE, 1e300, 0);
    // 1e300 / 0.01 is about 1e302: still finite as a double, but far beyond the card, so the flag
    // goes up.
    OutputAt(m, 0.01);
    ASSERT_TRUE(m.m_bOverflow);
    const double result = m.m_dResult;
    EXPECT_EQ(OutputAt(m, 0), "IMPOSSIBLE");
    // An impossible input writes its word on the card and touches nothing else, so the flag and
    // the result still describe the step before it.
    EXPECT_TRUE(m.m_bOverflow);
    EXPECT_EQ(m.m_dResult, result);
}

// An unknown kind does not stop the step: x goes from 4 to 5, the input card is rewritten and the
// texts are fitted, while the output text and the result keep their constructor values.
TEST(EvaluationTest, KindOutsideTheTableLeavesTheOutputCard) {
    for (int kind : {-1, 7, 1000}) {
        RecordingMachine m;
        m.m_nFunctionType = kind;
        m.m_dX = 4;
        m.Step();
        EXPECT_EQ(m.m_strInput, "5");
        EXPECT_EQ(m.m_strOutput, "123");
        EXPECT_EQ(m.m_dResult, 2.0);
        EXPECT_EQ(m.fits, 1);
    }
}

// Each row's values make the prescribed order differ in the last bit from
// the tempting alternatives: a*(x*x), a*(x*x*x), a/x, or a fused a*x+b.
TEST(EvaluationTest, OperationsAreRoundedInTheirOwnOrder) {
    struct Row {
        int kind;
        double a, b, x;
        double result;
    };
    // In the affine row 0.1 * 0.1 is rounded to 0.010000000000000002 first, and adding 0.1 then
    // gives 0.11000000000000001. The x values have one decimal, so reading them off the card does
    // not alter them.
    const Row rows[] = {
        {FT_SQUARE, 0.1, 0.0, 1.3, 0.169},  // a*(x*x) = 0.16900000000000004
        {FT_CUBE, 0.1, 0.0, 0.7, 0.0343},  // a*(x*x*x) = 0.03429999999999999
        {FT_INVERSE, 0.1, 0.0, 2.9, 0.03448275862068966},  // a/x = 0.034482758620689655
        {FT_AFFINE, 0.1, 0.1, 0.1, 0.11000000000000001},  // fused: 0.11
        {FT_ROOT, 0.1, 0.2, 0.3, 0.25477225575051665},  // fused: 0.2547722557505166
    };
    for (const Row& r : rows) {
        CNuvraMachine m;
        SetFunction(m, r.kind, r.a, r.b);
        OutputAt(m, r.x);
        // Compared exactly, since a tolerance would hide the last-bit difference these rows exist
        // to catch.
        EXPECT_EQ(m.m_dResult, r.result) << "kind " << r.kind;
    }
}

TEST(SequenceTest, TenthsShowAlthoughXDrifts) {
    RecordingMachine m;
    m.m_dStartValue = 0;
    m.m_dIncrease = 0.1;
    m.m_bFreshStart = true;
    m.RestartFromStart();
    std::vector<std::string> shown{m.m_strInput};
    // The restart already shows 0 and the first turn shows it again without advancing, so eleven
    // turns make ten additions and end at 1.
    for (int i = 0; i < 11; ++i) {
        m.TurnCrank();
        // StartTurn is only counted here, so no animation brings the counter back to idle and the
        // loop does it by hand.
        m.m_nTurnStep = -1;
        shown.push_back(m.m_strInput);
    }
    const std::vector<std::string> expected{"0",   "0",   "0,1", "0,2", "0,3", "0,4",
                                            "0,5", "0,6", "0,7", "0,8", "0,9", "1"};
    EXPECT_EQ(shown, expected);
    EXPECT_LT(m.m_dX, 1.0);  // accumulated, not start + k * increment
    m.TurnCrank();
    EXPECT_EQ(m.m_strInput, "1,1");
}

// A common lesson counts down by tenths: x drifts off 0 where the card
// reads 0, and the machine answers for the 0 on the card.
TEST(SequenceTest, TheCardZeroOfADriftingSequenceIsZero) {
    const struct {
        int kind;
        double a, b;
        const char* output;
    } rows[] = {{FT_INVERSE, 12, 1, "IMPOSSIBLE"}, {FT_ROOT, 3, 1.5, "1,5"}};
    for (const auto& r : rows) {
        RecordingMachine m;
        SetFunction(m, r.kind, r.a, r.b);
        m.m_dStartValue = 1;
        m.m_dIncrease = -0.1;
        m.m_bFreshStart = true;
        m.RestartFromStart();
        // Eleven turns, of which the first only takes the start value; the other ten subtract 0.1
        // from 1 and leave a tiny remainder instead of 0.
        for (int i = 0; i <= 10; ++i) {
            m.TurnCrank();
            m.m_nTurnStep = -1;
        }
        EXPECT_EQ(m.m_strInput, "0") << r.kind;
        EXPECT_NE(m.m_dX, 0.0) << r.kind;  // still the accumulated sum
        EXPECT_EQ(m.m_strOutput, r.output) << r.kind;
    }
}

TEST(SequenceTest, RestartsPutXBeforeTheStart) {
    RecordingMachine m;
    // This restart puts x two increments before the start value of 1 and steps once, which leaves
    // one more step before the start value shows.
    m.RestartAfterLoad();  // constructor values: x goes -1, 0
    EXPECT_EQ(m.m_strInput, "0");
    EXPECT_EQ(m.m_strOutput, "0");
    m.Step();  // the first paint's step
    EXPECT_EQ(m.m_strInput, "1");
    EXPECT_EQ(m.m_strOutput, "2");
    m.m_dStartValue = 5;
    // Here x goes one increment before the start, to 4, and the single step lands on 5 at once.
    m.RestartFromStart();
    EXPECT_EQ(m.m_strInput, "5");
    EXPECT_EQ(m.m_strOutput, "10");
    // One full redraw for each of the two restarts; the plain Step between them asks for none.
    EXPECT_EQ(m.invalidations, 2);
}

TEST(TurnCrankTest, FirstTurnAfterARestartDoesNotAdvance) {
    RecordingMachine m;
    m.m_bFreshStart = true;
    m.RestartFromStart();
    const int fitsAfterRestart = m.fits;
    m.TurnCrank();
    EXPECT_EQ(m.m_strInput, "1");
    EXPECT_FALSE(m.m_bFreshStart);
    // An unchanged count shows that the turn ran no step: the start value was already on the card
    // and goes through as it is.
    EXPECT_EQ(m.fits, fitsAfterRestart);
    EXPECT_EQ(m.m_nTurnStep, 0);
    EXPECT_EQ(m.turns, 1);
    // The flag is down now, so this turn steps from 1 to 2 before it starts.
    m.TurnCrank();
    EXPECT_EQ(m.m_strInput, "2");
    EXPECT_EQ(m.m_strOutput, "4");
    EXPECT_EQ(m.turns, 2);
}

// The command handler starts a turn only when both animation counters are idle, so each counter is
// tried alone. The direct TurnCrank call used in other tests does not go through this check.
TEST(TurnCrankTest, CommandIsIgnoredWhileAnAnimationRuns) {
    RecordingMachine m;
    m.m_bFreshStart = false;
    m.m_nSolutionStep = 10;
    m.OnTurnCrank();
    EXPECT_EQ(m.turns, 0);
    m.m_nSolutionStep = -1;
    m.m_nTurnStep = 30;
    m.OnTurnCrank();
    EXPECT_EQ(m.turns, 0);
    m.m_nTurnStep = -1;
    m.m_bEditing = true;  // typing does not stop the toolbar button
    m.OnTurnCrank();
    EXPECT_EQ(m.turns, 1);
    EXPECT_TRUE(m.m_bEditing);
}

// The flags' protocol, for the events that belong to the machine.
TEST(ProtocolTest, FreshStartAndStepTaken) {
    struct Row {
        const char* event;
        bool freshBefore, takenBefore;
        bool freshAfter, takenAfter;
        bool stepped;
    };
    // A card picked up holds the input that goes through next, until a
    // turn or a drop takes it: the start value after a restart as well as
    // a step made for a card that missed the slot.
    const Row rows[] = {
        {"turn with fresh start", true, false, false, false, false},
        {"turn with fresh start after a miss", true, true, false, false, false},
        {"turn after a miss", false, true, false, false, false},
        {"turn otherwise", false, false, false, false, true},
        {"pick-up with fresh start", true, false, false, true, false},
        {"pick-up with fresh start after a miss", true, true, false, true, false},
        {"pick-up after a miss", false, true, false, true, false},
        {"pick-up otherwise", false, false, false, true, true},
        {"typed entry", false, true, true, false, true},
        {"memory recall", false, true, true, true, true},
    };
    for (const Row& r : rows) {
        RecordingMachine m;
        m.m_bFreshStart = r.freshBefore;
        m.m_bStepTaken = r.takenBefore;
        const int fits = m.fits;
        const std::string event = r.event;
        // Matches the start of the name, so the words after it can describe the starting flags
        // without needing a branch of their own.
        if (event.rfind("turn", 0) == 0) {
            m.TurnCrank();
        } else if (event.rfind("pick-up", 0) == 0) {
            m.PickUpCard();
        } else if (event == "typed entry") {
            // The entry is completed with nothing typed; it still restarts the sequence, which is
            // why a step is seen and the fresh-start flag is up afterwards.
            m.BeginEntry();
            m.CompleteEntry();
        } else {
            m.RecallMemory(3);
        }
        EXPECT_EQ(m.m_bFreshStart, r.freshAfter) << r.event;
        EXPECT_EQ(m.m_bStepTaken, r.takenAfter) << r.event;
        EXPECT_EQ(m.fits > fits, r.stepped) << r.event;
    }
}

// What an observer outside the scene is told: one pair per step that came
// out, and every restart.
TEST(TurnObserverTest, OnePairPerStepAndEveryRestart) {
    // Declared before the machine, the log is destroyed after it, so the observer pointer stays
    // valid for the machine's whole life.
    struct Log : ITurnObserver {
        std::vector<std::string> events;
        void TurnCompleted(const TurnPair& p) override { events.push_back(p.input + "|" + p.output); }
        void SequenceRestarted() override { events.push_back("restart"); }
    } log;
    RecordingMachine m;
    m.SetTurnObserver(&log);
    SetFunction(m, FT_INVERSE, 1, 0);
    m.m_dStartValue = -1;
    m.m_bFreshStart = true;
    m.RestartFromStart();
    m.TurnCrank();  // the start value goes through
    // The pair is reported when the turn completes, not when the crank is turned: 1 / -1 gives
    // "-1|-1".
    m.CompleteTurn();
    m.CompleteTurn();  // the same card dropped again: no new pair
    // Steps x from -1 to 0. An impossible output still counts as a pair.
    m.TurnCrank();
    m.CompleteTurn();
    // This recall and the two calls after the flag is set again each report one restart, which
    // makes the last three entries of the expected log.
    m.RecallMemory(1);
    m.m_bFreshStart = true;
    m.RestartAfterLoad();
    m.StartNewSequence();
    // With the observer removed, the turn that follows must run normally and leave the log as it
    // is.
    m.SetTurnObserver(nullptr);
    m.TurnCrank();
    m.CompleteTurn();
    const std::vector<std::string> expected = {"restart", "-1|-1",   "0|IMPOSSIBLE",
                                               "restart", "restart", "restart"};
    EXPECT_EQ(log.events, expected);
}

}  // namespace
