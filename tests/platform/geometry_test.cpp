// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/geometry.h"

#include <gtest/gtest.h>

namespace {

// Checks the rectangle arithmetic that drawing and clipping rest on, mostly as tables of cases. A
// RectCase gives two operands, the expected rectangle and the expected return value, and serves
// both union and intersection. Each row is run through the member function and through the
// matching operator, which have to agree.
struct RectCase {
    const char* name;
    CRect a, b;
    CRect expected;
    BOOL result;
};

TEST(Geometry, UnionIgnoresEmptyOperands) {
    const RectCase cases[] = {
        {"both filled", {0, 0, 10, 10}, {5, 5, 20, 15}, {0, 0, 20, 15}, TRUE},
        {"first empty", {50, 50, 50, 80}, {1, 2, 3, 4}, {1, 2, 3, 4}, TRUE},
        {"second empty", {1, 2, 3, 4}, {-5, -5, -9, 0}, {1, 2, 3, 4}, TRUE},
        {"both empty", {0, 0, 0, 0}, {7, 7, 7, 9}, {0, 0, 0, 0}, FALSE},
        {"disjoint", {0, 0, 1, 1}, {10, 10, 11, 11}, {0, 0, 11, 11}, TRUE},
    };
    for (const auto& c : cases) {
        // Starts at a rectangle no case expects, so a call that leaves its target alone is noticed
        // even when the result is empty.
        CRect r(99, 99, 99, 99);
        EXPECT_EQ(r.UnionRect(c.a, c.b), c.result) << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_EQ(c.a | c.b, c.expected) << c.name;
    }
}

TEST(Geometry, IntersectWithoutOverlapIsEmptyAtOrigin) {
    // An empty result must be all zeros, not merely some empty rectangle. Touching edges do not
    // overlap: x = 10 is outside the first rectangle and is the first column of the second.
    const RectCase cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 15}, {5, 5, 10, 10}, TRUE},
        {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, TRUE},
        {"apart", {0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, FALSE},
        {"touching edges", {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, FALSE},
        {"empty operand", {0, 0, 10, 10}, {3, 3, 3, 8}, {0, 0, 0, 0}, FALSE},
    };
    for (const auto& c : cases) {
        CRect r(99, 99, 99, 99);
        EXPECT_EQ(r.IntersectRect(c.a, c.b), c.result) << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_EQ(c.a & c.b, c.expected) << c.name;
    }
}

TEST(Geometry, RightAndBottomEdgesAreOutside) {
    const CRect r(10, 20, 30, 40);
    const struct {
        CPoint p;
        bool inside;
    } cases[] = {
        {{10, 20}, true}, {{29, 39}, true},  {{30, 20}, false}, {{10, 40}, false},
        {{9, 25}, false}, {{15, 19}, false}, {{29, 40}, false}, {{30, 39}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(bool(r.PtInRect(c.p)), c.inside) << c.p.x << "," << c.p.y;
    // With left equal to right no point is inside, not even the corner itself.
    EXPECT_FALSE(CRect(5, 5, 5, 5).PtInRect({5, 5}));
}

TEST(Geometry, OffsetAndSize) {
    CRect r(1, 2, 11, 22);
    r.OffsetRect(CPoint(-1, 3));
    EXPECT_EQ(r, CRect(0, 5, 10, 25));
    EXPECT_EQ(r.Size(), CSize(10, 20));
    EXPECT_EQ(CRect(CPoint(3, 4), CSize(5, 6)), CRect(3, 4, 8, 10));
    // A right edge left of the left edge, 4 against 5, counts as empty, though the height is
    // positive.
    EXPECT_TRUE(CRect(5, 5, 4, 9).IsRectEmpty());
}

}  // namespace
