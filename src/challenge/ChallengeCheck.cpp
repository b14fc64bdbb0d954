// SPDX-License-Identifier: GPL-3.0-or-later
#include "challenge/ChallengeCheck.h"

#include "machine/NuvraMachine.h"

// Judges a proposal by running it and the hidden function through the machine and comparing the
// card texts. CheckProposal tries the inputs the pupil has seen, then the fixed ones, and stops at
// the first difference, which CounterexampleText turns into a sentence. Nothing is kept between
// calls except the constant input list.
std::string CardOutputAt(const ChallengeFunction& f, double x) {
    // A machine of its own, stepped onto x: whatever rule the machine
    // follows for its cards is the rule here.
    CNuvraMachine m;
    m.m_nFunctionType = f.kind;
    m.m_dA = f.a;
    m.m_dB = f.b;
    m.m_dIncrease = 0.0;
    m.m_dX = x;
    m.m_strOutput.clear();
    m.Step();
    return m.m_strOutput;
}

const std::vector<double>& ChallengeTestInputs() {
    // The order decides the hint: with x² hidden and x proposed, 0 and 1 agree, so the pupil is
    // sent to 2.
    static const std::vector<double> inputs = {
        0,   1,   2,   3,   4,    5,    6,   7,    8,    9,     10,   -1,    -2,     -3,     -4,      -5,
        -10, 0.5, 1.5, 2.5, -0.5, -1.5, 0.1, 0.2,  0.25, -0.1,  0.01, 3.7,   -3.7,   12.34,  11,      12,
        15,  20,  -20, 25,  50,   -50,  100, -100, 1000, -1000, 9999, 10000, -10000, 123456, -123456, 2000000,
    };
    return inputs;
}

bool SameCardText(const std::string& a, const std::string& b) {
    // Only the exact text "-0" is changed; other texts must match character for character.
    const auto unsigned_zero = [](const std::string& s) { return s == "-0" ? std::string("0") : s; };
    return unsigned_zero(a) == unsigned_zero(b);
}

ProposalVerdict CheckProposal(const ChallengeFunction& hidden, const ChallengeFunction& proposal,
                              const std::vector<std::string>& seenInputs) {
    ProposalVerdict verdict;
    // Besides answering, this fills in the counterexample when the texts differ, so a true result
    // must end the search.
    const auto differs = [&](double x, bool seen) {
        const std::string machine = CardOutputAt(hidden, x);
        const std::string proposed = CardOutputAt(proposal, x);
        if (SameCardText(machine, proposed)) return false;
        verdict.counterexample = {CNuvraMachine::FormatValue(x), proposed, machine, seen};
        return true;
    };
    // A seen input is compared at the number its card shows.
    for (const std::string& input : seenInputs)
        if (differs(CNuvraMachine::ReadTypedNumber(input), true)) {
            // The card's own text replaces the reformatted number, so the sentence quotes what the
            // pupil saw.
            verdict.counterexample.input = input;
            return verdict;
        }
    for (double x : ChallengeTestInputs())
        if (differs(x, false)) return verdict;
    // Right means the same texts, not the same kind: 2x + 0 passes for 2x.
    verdict.right = true;
    return verdict;
}

std::string CounterexampleText(const Counterexample& c) {
    if (c.seen)
        return "Pour x = " + c.input + ", ta fonction donne " + c.proposed + " ; la machine donne " +
               c.machine + ".";
    // An unseen input is named without either result, leaving the pupil to try it.
    return "Essaie x = " + c.input + ".";
}

namespace {

std::string Counted(int n, const char* word) {
    // French: 0 and 1 take the singular.
    return std::to_string(n) + " " + word + (n >= 2 ? "s" : "");
}

}  // namespace

// Counts are worded separately: 1 and 2 give "1 tour et 2 essais".
std::string FoundText(int turns, int proposals) {
    return "Bravo ! Trouvée en " + Counted(turns, "tour") + " et " + Counted(proposals, "essai") + ".";
}
