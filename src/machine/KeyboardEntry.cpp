// SPDX-License-Identifier: GPL-3.0-or-later
// Keys on the machine: typing a start value on the input card, recalling
// the memories, and turning the crank with any other key.
#include "machine/NuvraMachine.h"

namespace {

constexpr unsigned kBackspace = 8;
constexpr unsigned kLineFeed = 10;
constexpr unsigned kReturn = 13;
constexpr unsigned kShift = 16;
// Keys that only change what another key makes: pressed alone they do
// nothing, so that a shortcut such as Ctrl+O does not turn the crank first.
constexpr unsigned kModifierKeys[] = {
    0x11,  // Ctrl
    0x12,  // Alt, AltGr
    0x14,  // Caps Lock
    0x5B,  // the left logo key (Super)
    0x5C,  // the right logo key
};
constexpr unsigned kDigit0 = 0x30;
constexpr unsigned kDigit6 = 0x36;
constexpr unsigned kDigit9 = 0x39;
constexpr unsigned kNumpad0 = 0x60;
constexpr unsigned kNumpad9 = 0x69;
constexpr unsigned kSubtract = 0x6D;
constexpr unsigned kDecimal = 0x6E;
constexpr unsigned kComma = 0xBC;
constexpr unsigned kPeriod = 0xBE;

constexpr std::size_t kEditLimit = 5;

// The character a key types on the card, or 0 for a key that types nothing.
char TypedChar(unsigned code, bool shift) {
    if (code == kDigit6 && shift) return '-';
    if (code >= kDigit0 && code <= kDigit9) return static_cast<char>('0' + (code - kDigit0));
    if (code >= kNumpad0 && code <= kNumpad9) return static_cast<char>('0' + (code - kNumpad0));
    // Every decimal separator is written as the French comma.
    if (code == kDecimal || code == kComma || code == kPeriod) return ',';
    if (code == kSubtract) return '-';
    return 0;
}

// Whether c may follow the edit buffer. Beyond five characters nothing
// enters; nor does a third decimal, which the card would round away.
bool Accepts(const std::string& edit, char c) {
    if (edit.size() >= kEditLimit) return false;
    const auto comma = edit.find(',');
    if (c < '0' || c > '9' || comma == std::string::npos) return true;
    const std::string decimals = edit.substr(comma + 1);
    return decimals.size() < 2 || decimals.find_first_not_of("0123456789") != std::string::npos;
}

}  // namespace

bool CNuvraMachine::IsModifierKey(unsigned code) {
    for (unsigned m : kModifierKeys)
        if (code == m) return true;
    return false;
}

int CNuvraMachine::MemorySlotForKey(unsigned code) {
    // Only the letters. The application and sleep keys and keypad 0 to 4
    // (0x5D to 0x64) turn the crank like every other key: a pupil's keypad 1
    // must never load a memory and restart the sequence.
    if (code >= 0x41 && code <= 0x4A) return static_cast<int>(code - 0x40);
    return 0;
}

void CNuvraMachine::KeyDown(unsigned code) {
    if (code == kShift) {
        m_bShiftDown = true;
        return;
    }
    // Typing wins over everything, even a running animation.
    if (m_bEditing) {
        if (code == kBackspace) {
            if (!m_strEdit.empty()) m_strEdit.pop_back();
            InvalidateAll();
        } else if (code == kReturn || code == kLineFeed) {
            CompleteEntry();
        } else if (const char c = TypedChar(code, m_bShiftDown)) {
            if (Accepts(m_strEdit, c)) m_strEdit.push_back(c);
            InvalidateInputCard();
        }
        return;
    }
    if (!IsIdle() || IsModifierKey(code)) return;
    if (const int slot = MemorySlotForKey(code); slot && !m_bMemoriesLocked)
        RecallMemory(slot);
    else
        TurnCrank();
}

void CNuvraMachine::KeyUp(unsigned code) {
    if (code == kShift) m_bShiftDown = false;
}

void CNuvraMachine::BeginEntry() {
    m_bEditing = true;
    m_strEdit.clear();
    InvalidateInputCard();
}

void CNuvraMachine::CompleteEntry() {
    m_bEditing = false;
    EndCaret();
    m_dStartValue = ReadTypedNumber(m_strEdit);
    m_bFreshStart = true;
    m_bStepTaken = false;
    m_dX = m_dStartValue - m_dIncrease;
    RestartFromStart();
    EntryCompleted();
}

void CNuvraMachine::RecallMemory(int slot) {
    // Slots are numbered 1 to 10; anything else would read past the arrays.
    if (slot < 1 || slot > kMemorySlots || m_bMemoriesLocked || m_bFunctionHeld) return;
    m_dA = m_dMemoA_[slot];
    m_dB = m_dMemoB_[slot];
    m_dIncrease = m_dMemoIncrease_[slot];
    m_dStartValue = m_dMemoStartValue_[slot];
    m_nFunctionType = m_nMemoFunctionType_[slot];
    m_strA = FormatValue(m_dA);
    m_strB = FormatValue(m_dB);
    m_bFreshStart = true;
    RestartFromStart();
}
