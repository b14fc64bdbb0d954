// SPDX-License-Identifier: GPL-3.0-or-later
// A challenge: a series of hidden functions, drawn at a level or taken
// from the teacher's memories, played one after the other, with what the
// pupil did on each. Plain C++; the panel and the window drive it.
#pragma once

#include "challenge/ChallengeCheck.h"

#include <cstdint>
#include <string>
#include <vector>

class CNuvraMachine;

// One machine of a series: its function, the texts the Solution panel
// shows for a and b, and its sequence of inputs.
struct ChallengeMachine {
    ChallengeFunction function;
    std::string strA = "1";
    std::string strB = "0";
    double start = 1.0;
    double increase = 1.0;
};

inline constexpr int kRandomLevels = 3;
inline constexpr int kRandomSeriesLength = 5;
inline constexpr int kMaxMemorySeries = 10;  // the memories A to J

// The draws of each level, reproducible from the seed on every machine:
// 1: a, ax, ax + b with whole coefficients 1 to 10 (b from 0);
// 2: those and ax² + b, whole coefficients -10 to 10, a never 0;
// 3: all seven kinds, coefficients -10 to 10 with at most one decimal, a
//    never 0.
// No machine is the one just before it. A level outside 1 to 3 is taken
// as the nearest one.
std::vector<ChallengeMachine> DrawSeries(int level, std::uint64_t seed, int count = kRandomSeriesLength);

// The memories A, B, C... in order, count of them (1 to 10), with their
// texts as a recall shows them.
std::vector<ChallengeMachine> MemorySeries(const CNuvraMachine& machine, int count);

// What the pupil did on one machine.
struct ChallengeRecord {
    ChallengeMachine machine;
    int turns = 0;
    int proposals = 0;
    bool found = false;
    bool done = false;  // found or given up
};

class CChallengeSeries {
public:
    explicit CChallengeSeries(std::vector<ChallengeMachine> machines);

    int Count() const { return static_cast<int>(m_records.size()); }
    // 0 for the first machine; Count() once the series is over.
    int Index() const { return m_nIndex; }
    bool IsOver() const { return m_nIndex >= Count(); }
    const ChallengeRecord& Current() const { return m_records[static_cast<std::size_t>(m_nIndex)]; }
    const std::vector<ChallengeRecord>& Records() const { return m_records; }
    // The input cards of the current machine's turns, each once, in the
    // order they first came.
    const std::vector<std::string>& SeenInputs() const { return m_seenInputs; }

    // A turn of the current machine ended with this input card. Turns after
    // the machine is done are not counted.
    void TurnSeen(const std::string& input);
    // Counts one proposal and answers it: the counterexample's text, or
    // "Bravo !..." when right. Nothing once the machine is done.
    std::string Propose(const ChallengeFunction& proposal);
    void GiveUp();
    // On to the next machine; false when there is none.
    bool Next();

private:
    std::vector<ChallengeRecord> m_records;
    int m_nIndex = 0;
    std::vector<std::string> m_seenInputs;
    ChallengeRecord& CurrentRecord() { return m_records[static_cast<std::size_t>(m_nIndex)]; }
};
