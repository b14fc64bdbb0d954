// The built program on an X display of the test's own, driven by real key
// events from the X server rather than by Qt events made in the test.
#include "app/ProgramRun.h"
#include "app/StoreReader.h"
#include "app/XServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>

namespace {

// The machine's default set, and a memory G that differs from it: a key
// that recalled G would change the hidden function.
const std::map<std::string, std::string> kDefaultSetMemoryG = {
    {"m_nFirstUse", "1"},        {"valeur a", "2.000000"}, {"valeur b", "0.000000"},
    {"start", "1.000000"},       {"Increase", "1.000000"}, {"TypeFonction", "1"},
    {"m_nTimerParameter", "20"}, {"m_nImagesPerSecond", "50"}, {"strA", "2"},
    {"strB", "0"},               {"m_dMemoA_7", "5.000000"}, {"m_dMemoStartValue_7", "3.000000"},
    {"m_nMemoFunctionType_7", "0"},
};

struct KeyRun {
    QImage before, after;
    std::map<std::string, std::string> stored;
};

// Starts the program on the display with the set above, presses one key
// (an xdotool key name) in its window and returns the screen before and
// after, and the store once the program has ended.
KeyRun PressInProgram(XServer& x, const QString& key) {
    KeyRun r;
    QTemporaryDir config, work;
    const std::string ini = (config.path() + "/nuvra/nuvra.ini").toStdString();
    WriteSettings(ini, kDefaultSetMemoryG);
    ProgramRun run;
    if (!run.Start(NUVRA_EXE, work.path(), config.path(), {}, x.Environment())) {
        ADD_FAILURE() << "the program did not start: " << run.diagnostic.toStdString();
        return r;
    }
    const QString window = x.Tool({"search", "--sync", "--name", "^Nuvra - "}).section('\n', 0, 0);
    EXPECT_FALSE(window.isEmpty());
    x.Tool({"windowfocus", "--sync", window});
    r.before = x.SettledScreen();
    x.Tool({"key", key});
    r.after = x.SettledScreen(r.before);
    EXPECT_EQ(run.StopWith(SIGTERM), 0);
    r.stored = ReadSettings(ini);
    return r;
}

TEST(RealInputTest, KeypadOneTurnsTheCrankAsSpaceDoesAndKeepsTheFunction) {
    QTemporaryDir dir;
    XServer x;
    if (!x.Start(dir.path())) GTEST_SKIP() << x.missing.toStdString();
    // With Num Lock locked the key under keypad 1 types 1. Asked for KP_1,
    // xdotool would press Num Lock around it, a key of its own for the view.
    x.Tool({"key", "Num_Lock"});
    const KeyRun keypad = PressInProgram(x, "KP_End");
    ASSERT_FALSE(keypad.before.isNull());
    EXPECT_NE(keypad.after, keypad.before);
    for (const char* key : {"TypeFonction", "valeur a", "valeur b", "start", "Increase", "strA"})
        EXPECT_EQ(keypad.stored.at(key), kDefaultSetMemoryG.at(key)) << key;

    // The space bar turns the crank (the card 1 goes through and the output
    // card shows 2): keypad 1 must leave the very same screen.
    const KeyRun space = PressInProgram(x, "space");
    EXPECT_EQ(space.before, keypad.before);
    EXPECT_TRUE(space.after == keypad.after) << "keypad 1 did not turn the crank as the space bar does";
}

}  // namespace
