// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a pupil's proposal is the hidden function: compared by what the
// cards would read, with the machine's own evaluation and text rules, and
// when it is not, the input that shows it.
#pragma once

#include <string>
#include <vector>

// A function as the machine holds it: a kind (FunctionType) and its two
// coefficients. b is ignored by the kinds a and ax.
struct ChallengeFunction {
    int kind = 1;
    double a = 1.0;
    double b = 0.0;
};

// What the output card reads for x: the machine's own step and formats,
// "IMPOSSIBLE" and "DEPASSEMENT" included.
std::string CardOutputAt(const ChallengeFunction& f, double x);

// The fixed inputs every proposal is also tried on, the simplest first:
// small whole numbers, negatives, decimals, large values.
const std::vector<double>& ChallengeTestInputs();

// Two output card texts that tell the pupil the same: "-0" reads as "0".
bool SameCardText(const std::string& a, const std::string& b);

// An input where the proposal and the machine part ways.
struct Counterexample {
    std::string input;  // the input card's text
    std::string proposed;  // what the proposal's card would read
    std::string machine;  // what the machine's card reads
    bool seen = false;  // among the inputs the pupil has already had
};

struct ProposalVerdict {
    bool right = false;
    Counterexample counterexample;  // when not right
};

// Right when every seen input (the input cards' texts, in the order they
// came) and every test input give the same card text. Otherwise the first
// seen input that differs, else the first test input that does.
ProposalVerdict CheckProposal(const ChallengeFunction& hidden, const ChallengeFunction& proposal,
                              const std::vector<std::string>& seenInputs);

// "Pour x = 3, ta fonction donne 7 ; la machine donne 8." for a seen input,
// "Essaie x = 10." for one to try: never the hidden function itself.
std::string CounterexampleText(const Counterexample& c);
// "Bravo ! Trouvée en 6 tours et 2 essais."
std::string FoundText(int turns, int proposals);
