// SPDX-License-Identifier: GPL-3.0-or-later
#include "challenge/ChallengeSeries.h"

#include "machine/NuvraMachine.h"

#include <algorithm>
#include <utility>

namespace {

// splitmix64: the same numbers from a seed with every compiler and
// library, which the standard distributions do not promise.
class CDraw {
public:
    explicit CDraw(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in lo..hi, without the bias of a plain remainder.
    int Between(int lo, int hi) {
        // Both ends count: -10..10 has a span of 21.
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
        // The limit is a multiple of span, so each remainder is equally likely below it. For a
        // span of 10, UINT64_MAX leaves 5, and the top six values are drawn again.
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
        std::uint64_t v;
        do v = Next();
        while (v >= limit);
        return lo + static_cast<int>(v % span);
    }

private:
    std::uint64_t m_state;
};

// Kinds are drawn as ranges of FunctionType values, so the order of that enumeration matters here:
// kinds from FT_AFFINE up take a b. For the others b stays 0 and no number is drawn for it.
ChallengeFunction DrawFunction(CDraw& draw, int level) {
    ChallengeFunction f;
    switch (level) {
    case 1:
        f.kind = draw.Between(FT_CONSTANT, FT_AFFINE);
        f.a = draw.Between(1, 10);
        if (f.kind == FT_AFFINE) f.b = draw.Between(0, 10);
        break;
    case 2:
        f.kind = draw.Between(FT_CONSTANT, FT_SQUARE);
        // The sign is drawn apart from the size, which keeps 0 out.
        f.a = draw.Between(1, 10) * (draw.Between(0, 1) ? 1 : -1);
        if (f.kind >= FT_AFFINE) f.b = draw.Between(-10, 10);
        break;
    default:
        // Tenths drawn as whole numbers: the coefficient is the double
        // nearest to what its text says.
        f.kind = draw.Between(FT_CONSTANT, FT_INVERSE);
        // A draw of 37 with a minus sign gives -3.7; dividing by 10.0 avoids the extra rounding of
        // multiplying by 0.1.
        f.a = draw.Between(1, 100) * (draw.Between(0, 1) ? 1 : -1) / 10.0;
        if (f.kind >= FT_AFFINE) f.b = draw.Between(-100, 100) / 10.0;
        break;
    }
    return f;
}

ChallengeMachine MachineOf(const ChallengeFunction& f, double start, double increase) {
    return {f, CNuvraMachine::FormatValue(f.a), CNuvraMachine::FormatValue(f.b), start, increase};
}

bool SameFunction(const ChallengeFunction& x, const ChallengeFunction& y) {
    // Exact comparison works because equal draws give identical doubles.
    return x.kind == y.kind && x.a == y.a && x.b == y.b;
}

}  // namespace

std::vector<ChallengeMachine> DrawSeries(int level, std::uint64_t seed, int count) {
    level = std::clamp(level, 1, kRandomLevels);
    CDraw draw(seed);
    std::vector<ChallengeMachine> series;
    while (static_cast<int>(series.size()) < count) {
        const ChallengeFunction f = DrawFunction(draw, level);
        // Only the previous machine is compared, so a function may come back later in the series.
        // A rejected draw still advances the generator.
        if (!series.empty() && SameFunction(series.back().function, f)) continue;
        series.push_back(MachineOf(f, 1.0, 1.0));
    }
    return series;
}

std::vector<ChallengeMachine> MemorySeries(const CNuvraMachine& m, int count) {
    std::vector<ChallengeMachine> series;
    // Slots are read from 1, and a count of 0 or less still gives one machine. Equal neighbours
    // are kept, unlike in DrawSeries.
    for (int slot = 1; slot <= std::clamp(count, 1, kMaxMemorySeries); ++slot)
        series.push_back(MachineOf({m.m_nMemoFunctionType_[slot], m.m_dMemoA_[slot], m.m_dMemoB_[slot]},
                                   m.m_dMemoStartValue_[slot], m.m_dMemoIncrease_[slot]));
    return series;
}

CChallengeSeries::CChallengeSeries(std::vector<ChallengeMachine> machines) {
    for (ChallengeMachine& machine : machines) m_records.push_back({std::move(machine)});
}

void CChallengeSeries::TurnSeen(const std::string& input) {
    // IsOver() must come first: past the last machine, Current() would index beyond the records.
    if (IsOver() || Current().done) return;
    ++CurrentRecord().turns;
    // A repeated input still counts as a turn: cards 1, 2, 1 make three turns but two seen inputs.
    if (std::find(m_seenInputs.begin(), m_seenInputs.end(), input) == m_seenInputs.end())
        m_seenInputs.push_back(input);
}

std::string CChallengeSeries::Propose(const ChallengeFunction& proposal) {
    if (IsOver() || Current().done) return {};
    ChallengeRecord& record = CurrentRecord();
    // Counted before the check, so the winning proposal is included in the text.
    ++record.proposals;
    const ProposalVerdict verdict = CheckProposal(record.machine.function, proposal, m_seenInputs);
    if (!verdict.right) return CounterexampleText(verdict.counterexample);
    // The series stays on this machine until Next() is called.
    record.found = record.done = true;
    return FoundText(record.turns, record.proposals);
}

void CChallengeSeries::GiveUp() {
    // found is left as it was, so giving up after a success doesn't erase it.
    if (!IsOver()) CurrentRecord().done = true;
}

bool CChallengeSeries::Next() {
    if (IsOver()) return false;
    // A machine left without an answer is closed as done but not found.
    CurrentRecord().done = true;
    ++m_nIndex;
    // Seen inputs belong to one machine; kept, they would be quoted to the pupil as turns of the
    // next.
    m_seenInputs.clear();
    // Leaving the last machine also returns false, with the index now equal to Count().
    return !IsOver();
}
