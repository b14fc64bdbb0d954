// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine/NuvraMachine.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

constexpr unsigned kShift = 16, kBack = 8, kEnter = 13;

// The overrides count the calls and do nothing else, so no animation runs and no window is needed.
// As nothing advances a turn to its end, tests that turn more than once set m_nTurnStep back to -1
// themselves.
class RecordingMachine : public CNuvraMachine {
public:
    int turns = 0, invalidations = 0, cardInvalidations = 0, caretEnds = 0;

protected:
    void StartTurn() override { ++turns; }
    void InvalidateAll() override { ++invalidations; }
    void InvalidateInputCard() override { ++cardInvalidations; }
    void EndCaret() override { ++caretEnds; }
};

// Each key is released before the next one goes down. A held Shift cannot be expressed this way,
// so the Shift tests call KeyDown and KeyUp directly.
void Press(CNuvraMachine& m, std::initializer_list<unsigned> codes) {
    for (unsigned c : codes) {
        m.KeyDown(c);
        m.KeyUp(c);
    }
}

struct TypingCase {
    const char* name;
    std::initializer_list<unsigned> keys;
    const char* buffer;
};

// Two limits show in the cases: five characters in all, and two decimals after a comma. "0,00"
// refuses a further digit with only four characters typed. In "1,2-3" the 3 follows a minus and is
// not counted as a decimal. Repeated commas are accepted here and sorted out when the entry is
// completed.
TEST(TypingTest, KeysBuildTheEditBuffer) {
    const TypingCase cases[] = {
        {"main-row digits", {0x31, 0x32, 0x33}, "123"},
        {"keypad digits", {0x60, 0x65, 0x69}, "059"},
        {"main-row 0 to 4", {0x30, 0x31, 0x32, 0x33, 0x34}, "01234"},
        {"main-row 5 to 9", {0x35, 0x36, 0x37, 0x38, 0x39}, "56789"},
        {"keypad 0 to 4", {0x60, 0x61, 0x62, 0x63, 0x64}, "01234"},
        {"keypad 5 to 9", {0x65, 0x66, 0x67, 0x68, 0x69}, "56789"},
        {"third decimal refused", {0x30, 0xBC, 0x30, 0x30, 0x34}, "0,00"},
        {"whole digits are no decimals", {0x31, 0x32, 0x33, 0xBC, 0x34}, "123,4"},
        {"a digit after the number enters", {0x31, 0xBC, 0x32, 0x6D, 0x33}, "1,2-3"},
        {"comma key, period key, keypad point", {0x31, 0xBC, 0xBE, 0x6E}, "1,,,"},
        {"keypad minus", {0x6D, 0x33}, "-3"},
        {"sixth character refused", {0x31, 0x32, 0x33, 0x34, 0x35, 0x36}, "12345"},
        {"backspace", {0x31, 0x32, kBack}, "1"},
        {"backspace on empty", {kBack, kBack}, ""},
        {"letters and space type nothing", {0x41, 0x20, 0x25}, ""},
    };
    for (const auto& c : cases) {
        RecordingMachine m;
        m.BeginEntry();
        Press(m, c.keys);
        EXPECT_EQ(m.m_strEdit, c.buffer) << c.name;
        // Outside an entry several of these keys would turn the crank, so a count of 0 shows that
        // editing captures them.
        EXPECT_EQ(m.turns, 0) << c.name;
        EXPECT_TRUE(m.m_bEditing) << c.name;
    }
}

TEST(TypingTest, ShiftWithTheSixKeyTypesMinus) {
    RecordingMachine m;
    m.BeginEntry();
    m.KeyDown(kShift);
    m.KeyDown(0x36);
    m.KeyDown(0x35);  // other digits ignore Shift
    m.KeyDown(0x66);  // keypad 6 is always 6
    m.KeyUp(kShift);
    m.KeyDown(0x36);
    // Shift with 6 gives the minus, 5 and keypad 6 ignore Shift, and the last 6 comes after the
    // release.
    EXPECT_EQ(m.m_strEdit, "-566");
    EXPECT_FALSE(m.m_bShiftDown);
}

TEST(TypingTest, RepaintsTheCardEvenForARefusedCharacter) {
    RecordingMachine m;
    m.BeginEntry();
    // Taken after BeginEntry so that any repaint the start of the entry causes is left out of the
    // differences.
    const int before = m.cardInvalidations;
    Press(m, {0x31, 0x32, 0x33, 0x34, 0x35, 0x36});
    // The sixth digit exceeds the five-character limit and leaves the text alone, yet it repaints
    // like the others.
    EXPECT_EQ(m.cardInvalidations - before, 6);
    Press(m, {0x41});  // a key outside the table repaints nothing
    EXPECT_EQ(m.cardInvalidations - before, 6);
}

struct EntryCase {
    std::initializer_list<unsigned> keys;
    double start;
    const char* input;
};

// The text is read as a number and written back in the normal format, so "2,50" comes back as
// "2,5" and the trailing minus of "3-" is lost. In ",,5" just the first comma becomes a point; the
// second then ends the number before any digit, which gives 0.
TEST(CompleteEntryTest, TypedTextBecomesTheStartValue) {
    const EntryCase cases[] = {
        {{0x32, 0xBC, 0x35}, 2.5, "2,5"},
        {{0x32, 0xBC, 0x35, 0x30}, 2.5, "2,5"},
        {{}, 0.0, "0"},
        {{0x6D, 0x33}, -3.0, "-3"},
        {{0x33, 0x6D}, 3.0, "3"},
        {{0xBC, 0xBC, 0x35}, 0.0, "0"},
        {{0x38, 0xBC, 0x39}, 8.9, "8,9"},
        {{0x69, 0x68, 0x6E, 0x61}, 98.1, "98,1"},
        {{0x30, 0xBC, 0x30, 0x30, 0x34}, 0.0, "0"},
    };
    for (const auto& c : cases) {
        RecordingMachine m;
        // Set beforehand so that the check at the end proves that completing the entry clears it.
        m.m_bStepTaken = true;
        m.BeginEntry();
        Press(m, c.keys);
        m.KeyDown(kEnter);
        EXPECT_FALSE(m.m_bEditing);
        EXPECT_EQ(m.caretEnds, 1);
        EXPECT_EQ(m.m_dStartValue, c.start);
        EXPECT_EQ(m.m_strInput, c.input);
        // A new machine computes 2x, hence twice the start value.
        EXPECT_EQ(m.m_strOutput, CNuvraMachine::FormatValue(2 * c.start));
        EXPECT_TRUE(m.m_bFreshStart);
        EXPECT_FALSE(m.m_bStepTaken);
    }
}

TEST(CompleteEntryTest, NextTurnSendsTheTypedPairThrough) {
    RecordingMachine m;
    m.BeginEntry();
    Press(m, {0x32, 0xBC, 0x35, kEnter});
    // The first turn after an entry passes the typed value through without adding the increase;
    // the second one moves on by 1, from 2,5 to 3,5.
    m.TurnCrank();
    EXPECT_EQ(m.m_strInput, "2,5");
    EXPECT_EQ(m.m_strOutput, "5");
    // The overridden StartTurn never finishes the turn, and while one is under way the next would
    // be ignored.
    m.m_nTurnStep = -1;
    m.TurnCrank();
    EXPECT_EQ(m.m_strInput, "3,5");
}

TEST(IdleKeysTest, LettersRecallMemoriesAndOtherKeysTurn) {
    RecordingMachine m;
    // Slot 1 belongs to A and slot 10 to J. Recalling A must load the whole set and compute both
    // cards at once: 3 * 10 - 1.5 = 28.5.
    m.m_dMemoA_[1] = 3;
    m.m_dMemoB_[1] = -1.5;
    m.m_dMemoStartValue_[1] = 10;
    m.m_dMemoIncrease_[1] = 2;
    m.m_nMemoFunctionType_[1] = FT_AFFINE;
    m.m_dMemoA_[10] = 7;
    m.KeyDown(0x41);  // A
    EXPECT_EQ(m.m_dA, 3);
    EXPECT_EQ(m.m_strA, "3");
    EXPECT_EQ(m.m_strB, "-1,5");
    EXPECT_EQ(m.m_strInput, "10");
    EXPECT_EQ(m.m_strOutput, "28,5");
    EXPECT_TRUE(m.m_bFreshStart);
    EXPECT_EQ(m.turns, 0);

    m.KeyDown(0x4A);  // J
    EXPECT_EQ(m.m_dA, 7);

    // Every other key turns the crank (Space, Left, K, 1, Enter, Escape,
    // Tab, F2, Num Lock, the application key, the reserved 0x5E, keypad 0,
    // 1, 4 and 9) but the modifier keys pressed alone, which do nothing
    // (Ctrl, Alt, Caps Lock and the two logo keys).
    const struct {
        unsigned code;
        bool turns;
    } keys[] = {{0x20, true},  {0x25, true},  {0x4B, true},  {0x31, true},  {0x0D, true},
                {0x1B, true},  {0x09, true},  {0x71, true},  {0x90, true},  {0x5D, true},
                {0x5E, true},  {0x60, true},  {0x61, true},  {0x64, true},  {0x69, true},
                {0x11, false}, {0x12, false}, {0x14, false}, {0x5B, false}, {0x5C, false}};
    for (const auto& k : keys) {
        // Puts the machine back to idle; otherwise the first key that turns would block all those
        // after it.
        m.m_nTurnStep = -1;
        const int turns = m.turns;
        const std::string input = m.m_strInput;
        m.KeyDown(k.code);
        EXPECT_EQ(m.turns, turns + (k.turns ? 1 : 0)) << std::hex << k.code;
        // 7 came from memory J, and the other slots hold different values, so any unintended
        // recall would show here.
        EXPECT_EQ(m.m_dA, 7) << std::hex << k.code;  // no memory was recalled
        if (!k.turns) {
            EXPECT_EQ(m.m_strInput, input) << std::hex << k.code;
        }
    }
}

TEST(IdleKeysTest, KeypadOneTurnsTheCrankAndKeepsTheFunction) {
    RecordingMachine m;
    // A recall of this slot would change both the coefficient and the function type, which the
    // last two checks would catch.
    m.m_dMemoA_[7] = 5;  // memory G differs from the set in use
    m.m_nMemoFunctionType_[7] = FT_CONSTANT;
    m.m_bFreshStart = true;
    m.RestartFromStart();  // the default set 2x: the cards show 1 and 2
    m.KeyDown(0x61);
    EXPECT_EQ(m.turns, 1);
    EXPECT_EQ(m.m_nTurnStep, 0);
    EXPECT_FALSE(m.m_bFreshStart);  // the start value went through
    // The output is still 2 because the first turn sends the start value 1 through unchanged.
    EXPECT_EQ(m.m_strOutput, "2");
    EXPECT_EQ(m.m_dA, 2);
    EXPECT_EQ(m.m_nFunctionType, FT_LINEAR);
}

TEST(IdleKeysTest, KeysDuringAnAnimationDoNothingButShift) {
    RecordingMachine m;
    // A step of 0 or more means that a turn is running; -1 is idle.
    m.m_nTurnStep = 5;
    const double a = m.m_dA;
    m.KeyDown(0x41);
    m.KeyDown(0x20);
    EXPECT_EQ(m.m_dA, a);
    EXPECT_EQ(m.turns, 0);
    // Shift is tracked even while other keys are ignored, so its state is right when the animation
    // ends.
    m.KeyDown(kShift);
    EXPECT_TRUE(m.m_bShiftDown);
    m.m_nTurnStep = -1;
    // The turn step has just been set back to idle, so this part shows that a solution step blocks
    // the keys by itself.
    m.m_nSolutionStep = 50;
    m.KeyDown(0x42);
    EXPECT_EQ(m.turns, 0);
    EXPECT_EQ(m.m_dA, a);
}

TEST(IdleKeysTest, TypingTakesPrecedenceOverAnAnimation) {
    RecordingMachine m;
    m.m_nTurnStep = 30;
    // An open entry is considered before the running turn: 4 is typed, and A, which types nothing,
    // neither recalls a memory nor turns.
    m.BeginEntry();
    Press(m, {0x34, 0x41});
    EXPECT_EQ(m.m_strEdit, "4");
    EXPECT_EQ(m.turns, 0);
}

// 0 means no memory. The codes on either side of the range, 0x40 and 0x4B, are included, as are
// keypad codes such as 0x61, which equals the character code of a lowercase a.
TEST(IdleKeysTest, MemorySlotsOfTheKeyCodes) {
    const struct {
        unsigned code;
        int slot;
    } rows[] = {{0x40, 0}, {0x41, 1}, {0x45, 5}, {0x4A, 10}, {0x4B, 0}, {0x5A, 0}, {0x5B, 0},
                {0x5E, 0}, {0x61, 0}, {0x64, 0}, {0x65, 0},  {0x20, 0}, {0xBC, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(CNuvraMachine::MemorySlotForKey(r.code), r.slot) << std::hex << r.code;
}

TEST(CompleteEntryTest, LineFeedCompletesLikeReturn) {
    RecordingMachine m;
    m.BeginEntry();
    // Code 10 ends the entry just as 13 does, and the caret is ended once, not twice.
    Press(m, {0x37, 10});
    EXPECT_FALSE(m.m_bEditing);
    EXPECT_EQ(m.m_dStartValue, 7.0);
    EXPECT_EQ(m.m_strInput, "7");
    EXPECT_EQ(m.caretEnds, 1);
}

TEST(TypingTest, OnlyTheShiftKeyUpReleasesShift) {
    RecordingMachine m;
    m.BeginEntry();
    m.KeyDown(kShift);
    // Releasing another key must leave Shift held, so the 6 that follows still types a minus.
    m.KeyUp(0x41);
    m.KeyDown(0x36);
    EXPECT_EQ(m.m_strEdit, "-");
    EXPECT_TRUE(m.m_bShiftDown);
}

TEST(BeginEntryTest, EmptiesTheBufferEachTime) {
    RecordingMachine m;
    m.BeginEntry();
    Press(m, {0x31});
    // Starting again without Enter discards the 1 typed before and keeps the entry open.
    m.BeginEntry();
    EXPECT_EQ(m.m_strEdit, "");
    EXPECT_TRUE(m.m_bEditing);
}

}  // namespace
