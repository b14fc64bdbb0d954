// SPDX-License-Identifier: GPL-3.0-or-later
// The function machine: the hidden function, the sequence of inputs, the
// card texts, the typing state and the ten memories. Plain C++; the scene
// derives from it and implements the hand-overs.
#pragma once

#include <array>
#include <string>

enum FunctionType : int {
    FT_CONSTANT = 0,  // a
    FT_LINEAR = 1,  // ax
    FT_AFFINE = 2,  // ax + b
    FT_SQUARE = 3,  // ax^2 + b
    FT_CUBE = 4,  // ax^3 + b
    FT_ROOT = 5,  // a*sqrt(x) + b
    FT_INVERSE = 6,  // a/x + b
};

inline constexpr int kMemorySlots = 10;  // A to J, numbered 1 to 10

// One turn as the pupil saw it: the two card texts when the output card
// was out.
struct TurnPair {
    std::string input;
    std::string output;
};

// Told of every turn that ends and of every restart of the sequence, so
// that something outside the scene can keep the pairs of the sequence.
class ITurnObserver {
public:
    virtual ~ITurnObserver() = default;
    virtual void TurnCompleted(const TurnPair& pair) = 0;
    // The pairs handed over so far belong to an earlier sequence.
    virtual void SequenceRestarted() = 0;
};

class CNuvraMachine {
public:
    CNuvraMachine() = default;
    virtual ~CNuvraMachine() = default;

    // Evaluation and stepping.
    void Step();
    void TurnCrank();
    void OnTurnCrank();
    // A press on the input card: the card in hand shows the input that goes
    // through next. The start value after a restart, and a card that missed
    // the slot, keep their value until they go through.
    void PickUpCard();
    void RestartFromStart();
    void RestartAfterLoad();
    // The scene calls this when a turn ends, its output card shown: hands
    // the pair on the cards to the observer, once per step (a card dropped
    // again without a new step shows the same pair).
    void CompleteTurn();
    // Tells the observer that a new sequence begins; both restarts do.
    void StartNewSequence();
    // Not owned; null for none.
    void SetTurnObserver(ITurnObserver* observer) { m_pTurnObserver = observer; }
    bool IsIdle() const { return m_nTurnStep < 0 && m_nSolutionStep < 0; }

    // Decimal text.
    static std::string FormatValue(double v);
    std::string FormatResult(double v);
    static std::string CommaToPoint(std::string text);
    // The C-locale reading of the leading decimal number of text (optional
    // white space, sign, digits, point and fraction, exponent; or "inf" in
    // any case for infinity); 0 without one.
    static double ReadNumber(const std::string& text);
    // ReadNumber of CommaToPoint: the number a pupil or teacher typed.
    static double ReadTypedNumber(const std::string& text) { return ReadNumber(CommaToPoint(text)); }

    // Keyboard entry. KeyDown/KeyUp take virtual-key codes: a letter key
    // its upper-case letter, the top-row digits 0x30 to 0x39, the keypad's
    // 0x60 to 0x69.
    void KeyDown(unsigned code);
    void KeyUp(unsigned code);
    void BeginEntry();
    void CompleteEntry();
    void RecallMemory(int slot);

    // The slot a key recalls outside typing: the letters A to J only, 1 to
    // 10; 0 for every other key, which turns the crank unless it is a
    // modifier key.
    static int MemorySlotForKey(unsigned code);
    // Ctrl, Alt (AltGr too), Caps Lock and the logo keys: alone they do
    // nothing outside typing.
    static bool IsModifierKey(unsigned code);

    // Machine state.
    int m_nImagesPerSecond = 50;
    int m_nTimerParameter = 20;
    int m_nFirstUse = 0;
    int m_nFunctionType = FT_LINEAR;
    double m_dA = 2.0;
    double m_dB = 0.0;
    double m_dStartValue = 1.0;
    double m_dIncrease = 1.0;
    double m_dX = 0.0;
    double m_dResult = 2.0;
    std::string m_strInput = "123";
    std::string m_strOutput = "123";
    std::string m_strA = "2";
    std::string m_strB = "0";
    std::string m_strEdit;
    bool m_bFreshStart = true;
    bool m_bStepTaken = false;
    bool m_bEditing = false;
    bool m_bOverflow = false;
    bool m_bShiftDown = false;
    // The teacher lock: the keys A to J turn the crank like any other key.
    bool m_bMemoriesLocked = false;
    // While a challenge plays the function: the memory keys leave it as it
    // is, and the scene keeps it hidden.
    bool m_bFunctionHeld = false;
    // Index 1 to 10; index 0 unused.
    std::array<double, kMemorySlots + 1> m_dMemoA_ = filled(1.0);
    std::array<double, kMemorySlots + 1> m_dMemoB_ = filled(1.0);
    std::array<double, kMemorySlots + 1> m_dMemoStartValue_ = filled(1.0);
    std::array<double, kMemorySlots + 1> m_dMemoIncrease_ = filled(1.0);
    std::array<int, kMemorySlots + 1> m_nMemoFunctionType_ = filledInt(FT_AFFINE);

    // Animation counters, -1 when idle (driven by the scene).
    int m_nTurnStep = -1;
    int m_nSolutionStep = -1;

protected:
    // Hand-overs to the scene.
    virtual void FitCardTexts() {}
    // TurnCrank after its step: put the travelling rectangles back at the
    // start of the turn and start window timer 1 with m_nTimerParameter.
    virtual void StartTurn() {}
    virtual void InvalidateAll() {}
    virtual void InvalidateInputCard() {}
    // CompleteEntry: hide and destroy the caret.
    virtual void EndCaret() {}
    // CompleteEntry, once the typed number is the start value on the card.
    virtual void EntryCompleted() {}

private:
    ITurnObserver* m_pTurnObserver = nullptr;
    bool m_bPairHandedOver = false;  // since the last step

    static constexpr std::array<double, kMemorySlots + 1> filled(double v) {
        std::array<double, kMemorySlots + 1> a{};
        for (auto& e : a) e = v;
        return a;
    }
    static constexpr std::array<int, kMemorySlots + 1> filledInt(int v) {
        std::array<int, kMemorySlots + 1> a{};
        for (auto& e : a) e = v;
        return a;
    }
};
