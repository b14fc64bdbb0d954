// SPDX-License-Identifier: GPL-3.0-or-later
// The set a new machine holds, which a load from an empty store keeps.
#pragma once

#include "machine/NuvraMachine.h"

#include <gtest/gtest.h>

// Compares a machine with fixed values through EXPECT, so one call reports each field that
// differs. Memory slots count from 1 to kMemorySlots, index 0 is not looked at, and a failure
// there prints its slot number.
inline void ExpectDefaultSet(const CNuvraMachine& m) {
    EXPECT_EQ(m.m_nFunctionType, FT_LINEAR);
    EXPECT_EQ(m.m_dA, 2.0);
    EXPECT_EQ(m.m_dB, 0.0);
    EXPECT_EQ(m.m_dStartValue, 1.0);
    EXPECT_EQ(m.m_dIncrease, 1.0);
    EXPECT_EQ(m.m_nImagesPerSecond, 50);
    EXPECT_EQ(m.m_nTimerParameter, 20);
    EXPECT_EQ(m.m_strA, "2");
    EXPECT_EQ(m.m_strB, "0");
    for (int i = 1; i <= kMemorySlots; ++i) {
        EXPECT_EQ(m.m_dMemoA_[i], 1.0) << i;
        EXPECT_EQ(m.m_dMemoB_[i], 1.0) << i;
        EXPECT_EQ(m.m_dMemoStartValue_[i], 1.0) << i;
        EXPECT_EQ(m.m_dMemoIncrease_[i], 1.0) << i;
        EXPECT_EQ(m.m_nMemoFunctionType_[i], FT_AFFINE) << i;
    }
}
