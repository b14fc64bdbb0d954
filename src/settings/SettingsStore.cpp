// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include "platform/profile.h"
#include "settings/LabConfig.h"

#include <charconv>
#include <climits>
#include <optional>
#include <string>

namespace {

std::optional<std::string> Read(CWinApp& app, const std::string& key) {
    return app.FindProfileString(kSettingsSection, key.c_str());
}

// The shortest text that reads back as the same double.
std::string ExactReal(double value) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

void Write(CWinApp& app, const std::string& key, const std::string& value) {
    // A value the store refuses keeps what the file holds; a failed save
    // is told by the application object.
    app.WriteProfileString(kSettingsSection, key.c_str(), value.c_str());
}

SettingKey IntegerKey(std::string name, int CNuvraMachine::*member, bool inMachineSet, bool isKind = false) {
    return {std::move(name),
            SettingFormat::Integer,
            inMachineSet,
            isKind,
            [member](const CNuvraMachine& m) { return FormatInteger(m.*member); },
            [member](CNuvraMachine& m, const std::string& t) { m.*member = ReadInteger(t); },
            [member](const CNuvraMachine& m) { return FormatInteger(m.*member); }};
}

SettingKey RealKey(std::string name, double CNuvraMachine::*member) {
    return {std::move(name),
            SettingFormat::Real,
            true,
            false,
            [member](const CNuvraMachine& m) { return FormatReal(m.*member); },
            [member](CNuvraMachine& m, const std::string& t) { m.*member = CNuvraMachine::ReadNumber(t); },
            [member](const CNuvraMachine& m) { return ExactReal(m.*member); }};
}

SettingKey TextKey(std::string name, std::string CNuvraMachine::*member) {
    return {std::move(name),
            SettingFormat::Text,
            true,
            false,
            [member](const CNuvraMachine& m) { return m.*member; },
            [member](CNuvraMachine& m, const std::string& t) { m.*member = t; },
            [member](const CNuvraMachine& m) { return m.*member; }};
}

using RealSlots = std::array<double, kMemorySlots + 1>;
using KindSlots = std::array<int, kMemorySlots + 1>;

// The slot number follows the prefix ("m_dMemoA_1" ... "m_dMemoA_10").
SettingKey RealSlotKey(const char* prefix, RealSlots CNuvraMachine::*member, int slot) {
    return {prefix + FormatInteger(slot),
            SettingFormat::Real,
            true,
            false,
            [member, slot](const CNuvraMachine& m) { return FormatReal((m.*member)[slot]); },
            [member, slot](CNuvraMachine& m, const std::string& t) {
                (m.*member)[slot] = CNuvraMachine::ReadNumber(t);
            },
            [member, slot](const CNuvraMachine& m) { return ExactReal((m.*member)[slot]); }};
}

SettingKey KindSlotKey(const char* prefix, KindSlots CNuvraMachine::*member, int slot) {
    return {prefix + FormatInteger(slot),
            SettingFormat::Integer,
            true,
            true,
            [member, slot](const CNuvraMachine& m) { return FormatInteger((m.*member)[slot]); },
            [member, slot](CNuvraMachine& m, const std::string& t) { (m.*member)[slot] = ReadInteger(t); },
            [member, slot](const CNuvraMachine& m) { return FormatInteger((m.*member)[slot]); }};
}

std::vector<SettingKey> MakeTable() {
    using M = CNuvraMachine;
    std::vector<SettingKey> t;
    t.push_back(IntegerKey("m_nFirstUse", &M::m_nFirstUse, false));
    t.push_back(RealKey("valeur a", &M::m_dA));
    t.push_back(RealKey("valeur b", &M::m_dB));
    t.push_back(RealKey("start", &M::m_dStartValue));
    t.push_back(RealKey("Increase", &M::m_dIncrease));
    t.push_back(IntegerKey("TypeFonction", &M::m_nFunctionType, true, true));
    t.push_back(IntegerKey("m_nTimerParameter", &M::m_nTimerParameter, false));
    t.push_back(IntegerKey("m_nImagesPerSecond", &M::m_nImagesPerSecond, false));
    // The five keys of one slot are written together.
    for (int i = 1; i <= kMemorySlots; ++i) {
        t.push_back(RealSlotKey("m_dMemoA_", &M::m_dMemoA_, i));
        t.push_back(RealSlotKey("m_dMemoB_", &M::m_dMemoB_, i));
        t.push_back(RealSlotKey("m_dMemoStartValue_", &M::m_dMemoStartValue_, i));
        t.push_back(RealSlotKey("m_dMemoIncrease_", &M::m_dMemoIncrease_, i));
        t.push_back(KindSlotKey("m_nMemoFunctionType_", &M::m_nMemoFunctionType_, i));
    }
    t.push_back(TextKey("strA", &M::m_strA));
    t.push_back(TextKey("strB", &M::m_strB));
    return t;
}

// The first-use marker leads the table.
constexpr std::size_t kMarker = 0;

}  // namespace

const std::vector<SettingKey>& SettingsTable() {
    static const std::vector<SettingKey> table = MakeTable();
    return table;
}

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

MachineSettingsAtLoad LoadMachineSettings(CNuvraMachine& m, CWinApp& app) {
    // The file is read once, and the set comes whole from that one read.
    const CProfileBatch batch(app);
    const std::vector<SettingKey>& table = SettingsTable();
    MachineSettingsAtLoad found;
    for (const SettingKey& key : table) found.inFile.push_back(Read(app, key.name));
    const auto text = [&](std::size_t i) { return found.inFile[i].value_or(std::string()); };
    m.m_nFirstUse = ReadInteger(text(kMarker));
    found.fromFile = m.m_nFirstUse > 0;
    if (!found.fromFile) {
        // Nothing stored yet: the lab's set, else the machine's own.
        LoadSystemDefaults(m);
        m.m_nFirstUse = 1;
    } else {
        // Taken as read: a kind outside 0..6 or a period of 0 is the teacher's.
        for (std::size_t i = kMarker + 1; i < table.size(); ++i) table[i].take(m, text(i));
    }
    for (const SettingKey& key : table) found.loaded.push_back(key.exact(m));
    return found;
}

void SaveMachineSettings(const CNuvraMachine& m, CWinApp& app, const MachineSettingsAtLoad* atLoad) {
    // One batch: the check below and the write are one step to other
    // copies, and the file is replaced once, so an interrupted save leaves
    // the previous set whole.
    const CProfileBatch batch(app);
    const std::vector<SettingKey>& table = SettingsTable();
    std::vector<std::string> exact;
    for (const SettingKey& key : table) exact.push_back(key.exact(m));
    const bool known =
        atLoad && atLoad->inFile.size() == table.size() && atLoad->loaded.size() == table.size();
    if (known && exact == atLoad->loaded) {
        // A copy that changed nothing must not put back the set it read
        // over one stored since, a machine file opened in a second window
        // say: of two copies that changed their sets, the last closed wins.
        if (atLoad->fromFile) return;
        for (std::size_t i = 0; i < table.size(); ++i)
            if (Read(app, table[i].name) != atLoad->inFile[i]) return;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Hand-typed text ("2,5", "nan", nothing) stays while its number does.
        const bool kept = known && atLoad->fromFile && exact[i] == atLoad->loaded[i] && atLoad->inFile[i];
        Write(app, table[i].name, kept ? *atLoad->inFile[i] : table[i].stored(m));
    }
}
