#include "settings/SettingsStore.h"

#include <charconv>
#include <climits>
#include <string>

namespace {

// The five keys of one memory slot, written together; the slot number
// follows the prefix ("m_dMemoA_1" ... "m_dMemoA_10").
constexpr const char* kSlotPrefixes[] = {"m_dMemoA_", "m_dMemoB_", "m_dMemoStartValue_",
                                         "m_dMemoIncrease_", "m_nMemoFunctionType_"};

std::string SlotKey(const char* prefix, int slot) { return prefix + FormatInteger(slot); }

CString Read(CWinApp& app, const std::string& key) {
    return app.GetProfileString(kSettingsSection, key.c_str(), "");
}

void Write(CWinApp& app, const std::string& key, const std::string& value) {
    // A failed write is not reported: the next run reads what is there.
    app.WriteProfileString(kSettingsSection, key.c_str(), value.c_str());
}

}  // namespace

std::string FormatInteger(int value) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string FormatReal(double value) {
    // Fixed notation of the largest double needs 309 integer digits.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (res.ec != std::errc()) return "0.000000";
    return std::string(buf, res.ptr);
}

int ReadInteger(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < n && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate toward the sign so that INT_MIN is reachable; saturate
    // instead of overflowing on long digit runs.
    long long value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        value = value * 10 + (negative ? -digit : digit);
        if (value > INT_MAX) return INT_MAX;
        if (value < INT_MIN) return INT_MIN;
    }
    return static_cast<int>(value);
}

void LoadMachineSettings(CNuvraMachine& m, CWinApp& app) {
    m.m_nFirstUse = ReadInteger(Read(app, "m_nFirstUse"));
    if (m.m_nFirstUse <= 0) {
        // Nothing stored yet: keep the machine's own set.
        m.m_nFirstUse = 1;
        return;
    }
    auto real = [&](const char* key) { return CNuvraMachine::ReadNumber(Read(app, key)); };
    auto integer = [&](const std::string& key) { return ReadInteger(Read(app, key)); };

    // Taken as read: a kind outside 0..6 or a period of 0 is the teacher's.
    m.m_dA = real("valeur a");
    m.m_dB = real("valeur b");
    m.m_dStartValue = real("start");
    m.m_dIncrease = real("Increase");
    m.m_nFunctionType = integer("TypeFonction");
    m.m_nTimerParameter = integer("m_nTimerParameter");
    m.m_nImagesPerSecond = integer("m_nImagesPerSecond");
    for (int i = 1; i <= kMemorySlots; ++i) {
        m.m_dMemoA_[i] = CNuvraMachine::ReadNumber(Read(app, SlotKey(kSlotPrefixes[0], i)));
        m.m_dMemoB_[i] = CNuvraMachine::ReadNumber(Read(app, SlotKey(kSlotPrefixes[1], i)));
        m.m_dMemoStartValue_[i] = CNuvraMachine::ReadNumber(Read(app, SlotKey(kSlotPrefixes[2], i)));
        m.m_dMemoIncrease_[i] = CNuvraMachine::ReadNumber(Read(app, SlotKey(kSlotPrefixes[3], i)));
        m.m_nMemoFunctionType_[i] = integer(SlotKey(kSlotPrefixes[4], i));
    }
    m.m_strA = Read(app, "strA");
    m.m_strB = Read(app, "strB");
}

void SaveMachineSettings(const CNuvraMachine& m, CWinApp& app) {
    // One batch: the file is replaced once, so an interrupted save leaves
    // the previous set whole.
    app.BeginProfileBatch();
    Write(app, "m_nFirstUse", FormatInteger(m.m_nFirstUse));
    Write(app, "valeur a", FormatReal(m.m_dA));
    Write(app, "valeur b", FormatReal(m.m_dB));
    Write(app, "start", FormatReal(m.m_dStartValue));
    Write(app, "Increase", FormatReal(m.m_dIncrease));
    Write(app, "TypeFonction", FormatInteger(m.m_nFunctionType));
    Write(app, "m_nTimerParameter", FormatInteger(m.m_nTimerParameter));
    Write(app, "m_nImagesPerSecond", FormatInteger(m.m_nImagesPerSecond));
    for (int i = 1; i <= kMemorySlots; ++i) {
        Write(app, SlotKey(kSlotPrefixes[0], i), FormatReal(m.m_dMemoA_[i]));
        Write(app, SlotKey(kSlotPrefixes[1], i), FormatReal(m.m_dMemoB_[i]));
        Write(app, SlotKey(kSlotPrefixes[2], i), FormatReal(m.m_dMemoStartValue_[i]));
        Write(app, SlotKey(kSlotPrefixes[3], i), FormatReal(m.m_dMemoIncrease_[i]));
        Write(app, SlotKey(kSlotPrefixes[4], i), FormatInteger(m.m_nMemoFunctionType_[i]));
    }
    Write(app, "strA", m.m_strA);
    Write(app, "strB", m.m_strB);
    app.EndProfileBatch();
}
