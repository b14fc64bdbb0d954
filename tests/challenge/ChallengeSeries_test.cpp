// SPDX-License-Identifier: GPL-3.0-or-later
#include "challenge/ChallengeSeries.h"
#include "machine/NuvraMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

// Checks how a series of machines is drawn from a seed, taken from the memories, and played to its
// end. The draw is run over many seeds a level against a table of allowed kinds and ranges, and
// what came up is collected, so that strays and gaps both fail. The last test walks one series
// through turns, proposals and giving up, where counters and records depend on the order of the
// calls.
bool Whole(double v) { return v == std::floor(v); }
bool Tenths(double v) { return std::fabs(v * 10 - std::round(v * 10)) < 1e-9; }

struct LevelRule {
    int level;
    // Used both ways: a drawn kind must be in the set, and over all the seeds the whole set must
    // turn up.
    std::set<int> kinds;
    double lowest, highest;  // of a and b
    bool whole;
};

const LevelRule kLevels[] = {
    {1, {FT_CONSTANT, FT_LINEAR, FT_AFFINE}, 0, 10, true},
    {2, {FT_CONSTANT, FT_LINEAR, FT_AFFINE, FT_SQUARE}, -10, 10, true},
    {3, {FT_CONSTANT, FT_LINEAR, FT_AFFINE, FT_SQUARE, FT_CUBE, FT_ROOT, FT_INVERSE}, -10, 10, false},
};

TEST(DrawSeriesTest, EachLevelDrawsOnlyItsKindsAndCoefficients) {
    for (const LevelRule& rule : kLevels) {
        std::set<int> kindsDrawn;
        std::set<double> aDrawn;
        // 300 seeds of 5 machines make 1500 draws a level. The seeds are fixed, so a failure comes
        // back on the next run.
        for (std::uint64_t seed = 0; seed < 300; ++seed) {
            const std::vector<ChallengeMachine> series = DrawSeries(rule.level, seed);
            ASSERT_EQ(series.size(), 5u);
            for (std::size_t i = 0; i < series.size(); ++i) {
                const ChallengeFunction& f = series[i].function;
                SCOPED_TRACE("level " + std::to_string(rule.level) + " seed " + std::to_string(seed) +
                             " machine " + std::to_string(i));
                EXPECT_EQ(rule.kinds.count(f.kind), 1u) << f.kind;
                kindsDrawn.insert(f.kind);
                aDrawn.insert(f.a);
                // With a at 0 a kind would shrink to its b: 0x + 5 is just the constant 5.
                EXPECT_NE(f.a, 0);
                // Level 1's lowest, 0, is for b alone; its a runs from 1 to 10.
                EXPECT_GE(f.a, rule.level == 1 ? 1 : rule.lowest);
                EXPECT_LE(f.a, rule.highest);
                EXPECT_GE(f.b, rule.lowest);
                EXPECT_LE(f.b, rule.highest);
                if (f.kind == FT_CONSTANT || f.kind == FT_LINEAR) {
                    EXPECT_EQ(f.b, 0);
                }
                EXPECT_TRUE(rule.whole ? Whole(f.a) && Whole(f.b) : Tenths(f.a) && Tenths(f.b));
                // The panel's texts are the coefficients' own.
                EXPECT_EQ(series[i].strA, CNuvraMachine::FormatValue(f.a));
                EXPECT_EQ(series[i].strB, CNuvraMachine::FormatValue(f.b));
                EXPECT_EQ(series[i].start, 1.0);
                EXPECT_EQ(series[i].increase, 1.0);
                if (i > 0) {
                    const ChallengeFunction& p = series[i - 1].function;
                    // Only neighbours are compared; the same machine may return later in the
                    // series.
                    EXPECT_FALSE(p.kind == f.kind && p.a == f.a && p.b == f.b) << "the same machine twice";
                }
            }
        }
        // Nothing of the level is left out.
        EXPECT_EQ(kindsDrawn, rule.kinds);
        if (rule.level == 2) {
            EXPECT_TRUE(aDrawn.count(-10) && aDrawn.count(10));
        }
        if (rule.level == 3) {
            // Whole numbers pass Tenths too, so a level 3 without any decimals would go unnoticed
            // but for this.
            EXPECT_TRUE(std::any_of(aDrawn.begin(), aDrawn.end(), [](double a) { return !Whole(a); }));
        }
    }
}

TEST(DrawSeriesTest, ASeedGivesTheSameSeriesEveryTime) {
    for (int level = 1; level <= 3; ++level) {
        const auto first = DrawSeries(level, 42), again = DrawSeries(level, 42),
                   other = DrawSeries(level, 43);
        bool differs = false;
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].function.kind, again[i].function.kind);
            EXPECT_EQ(first[i].function.a, again[i].function.a);
            EXPECT_EQ(first[i].function.b, again[i].function.b);
            // One difference anywhere is enough, as two seeds may agree at some places by chance.
            differs = differs || first[i].function.a != other[i].function.a ||
                      first[i].function.kind != other[i].function.kind ||
                      first[i].function.b != other[i].function.b;
        }
        EXPECT_TRUE(differs) << "level " << level;
    }
}

TEST(MemorySeriesTest, TakesTheMemoriesInOrder) {
    CNuvraMachine m;
    // The memories used start at index 1, which becomes series[0].
    m.m_nMemoFunctionType_[1] = FT_AFFINE;
    m.m_dMemoA_[1] = 3;
    m.m_dMemoB_[1] = 1;
    m.m_dMemoStartValue_[1] = -2;
    m.m_dMemoIncrease_[1] = 0.5;
    m.m_nMemoFunctionType_[2] = FT_ROOT;
    m.m_dMemoA_[2] = 2.5;
    const auto series = MemorySeries(m, 2);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].function.kind, FT_AFFINE);
    EXPECT_EQ(series[0].strA, "3");
    EXPECT_EQ(series[0].start, -2);
    EXPECT_EQ(series[0].increase, 0.5);
    EXPECT_EQ(series[1].function.kind, FT_ROOT);
    EXPECT_EQ(series[1].strA, "2,5");
    // Memories that were not filled in above count as well, and a request beyond ten is cut to
    // ten.
    EXPECT_EQ(MemorySeries(m, 10).size(), 10u);
    EXPECT_EQ(MemorySeries(m, 25).size(), 10u);
}

TEST(ChallengeSeriesTest, CountsTurnsAndProposalsOfEachMachine) {
    // Each machine is given by its function alone; its other fields keep their defaults.
    CChallengeSeries series({{{FT_AFFINE, 3, 1}}, {{FT_LINEAR, 2, 0}}});
    series.TurnSeen("1");
    series.TurnSeen("2");
    series.TurnSeen("1");  // seen again: a turn, not a new input
    EXPECT_EQ(series.SeenInputs(), (std::vector<std::string>{"1", "2"}));
    // 3x + 2 gives 5 at 1 where 3x + 1 gives 4. The wrong proposal is counted, which makes the
    // right one the second.
    EXPECT_EQ(series.Propose({FT_AFFINE, 3, 2}), "Pour x = 1, ta fonction donne 5 ; la machine donne 4.");
    EXPECT_EQ(series.Propose({FT_AFFINE, 3, 1}), "Bravo ! Trouvée en 3 tours et 2 essais.");
    // Done: nothing more is counted.
    series.TurnSeen("3");
    EXPECT_EQ(series.Propose({FT_AFFINE, 3, 1}), "");
    EXPECT_EQ(series.Current().turns, 3);
    EXPECT_EQ(series.Current().proposals, 2);

    ASSERT_TRUE(series.Next());
    EXPECT_TRUE(series.SeenInputs().empty());
    series.Propose({FT_LINEAR, 1, 0});
    // Giving up leaves the machine done but not found. It was the last one, so Next then returns
    // false and the series is over.
    series.GiveUp();
    EXPECT_FALSE(series.Next());
    EXPECT_TRUE(series.IsOver());
    ASSERT_EQ(series.Records().size(), 2u);
    EXPECT_TRUE(series.Records()[0].found);
    EXPECT_FALSE(series.Records()[1].found);
    EXPECT_TRUE(series.Records()[1].done);
    EXPECT_EQ(series.Records()[1].proposals, 1);
}

}  // namespace
