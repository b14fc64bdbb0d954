// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for what runs without Qt: the process in the environment's
// locale (French in the suite's second run), as the program is at run
// time once Qt has started.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
