// SPDX-License-Identifier: GPL-3.0-or-later
// The built program on an X display of the test's own: real key events
// from the X server rather than Qt events made in the test, and what the
// server itself shows of the window.
#include "app/ProgramRun.h"
#include "app/StoreReader.h"
#include "app/XServer.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>

namespace {

// The machine's default set, and a memory G that differs from it: a key
// that recalled G would change the hidden function.
const std::map<std::string, std::string> kDefaultSetMemoryG = [] {
    std::map<std::string, std::string> set;
    for (const auto& [key, value] : DefaultStoredSet()) set[key] = value;
    set["m_dMemoA_7"] = "5.000000";
    set["m_dMemoStartValue_7"] = "3.000000";
    set["m_nMemoFunctionType_7"] = "0";
    return set;
}();

struct KeyRun {
    QImage before, after;
    std::map<std::string, std::string> stored;
};

// The screen with the pointer, parked in the bottom-right corner, painted
// over in the window colour.
QImage WithoutPointer(QImage screen) {
    QPainter(&screen).fillRect(screen.width() - 16, screen.height() - 16, 16, 16, Qt::white);
    return screen;
}

// Starts the program on the display with the set above, does `first` in
// its window (given its id), presses one key (an xdotool key name) there
// and returns the screen before and after the key, and the store once the
// program has ended.
KeyRun PressInProgram(XServer& x, const QString& key,
                      const std::function<void(const QString& window)>& first = {}) {
    KeyRun r;
    QTemporaryDir config, work;
    const std::string ini = StoreIn(config.path()).toStdString();
    WriteSettings(ini, kDefaultSetMemoryG);
    ProgramRun run;
    if (!run.Start(NUVRA_EXE, work.path(), config.path(), {}, x.Environment())) {
        ADD_FAILURE() << "the program did not start: " << run.diagnostic.toStdString();
        return r;
    }
    const QString window = x.Tool({"search", "--sync", "--name", "^Nuvra - "}).section('\n', 0, 0);
    EXPECT_FALSE(window.isEmpty());
    x.Tool({"windowfocus", "--sync", window});
    if (first) first(window);
    r.before = x.SettledScreen();
    x.Tool({"key", key});
    r.after = x.SettledScreen(r.before);
    EXPECT_EQ(run.StopWith(SIGTERM), 0);
    r.stored = ReadSettings(ini);
    return r;
}

TEST(OnXDisplayTest, KeypadOneTurnsTheCrankAsSpaceDoesAndKeepsTheFunction) {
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

// What comes before the space bar leaves the keys with the machine: a
// menu opened with the pointer and closed with Escape (the menu bar keeps
// none of them); Alt pressed alone, which marks where the keys went, the
// menu bar, until Escape; the other modifier keys pressed alone, which do
// nothing. None turns the crank, and the space bar then turns it once, as
// it does when it comes first.
TEST(OnXDisplayTest, AfterAMenuOrAModifierKeyTheSpaceBarTurnsTheCrankOnce) {
    QTemporaryDir dir;
    XServer x;
    if (!x.Start(dir.path())) GTEST_SKIP() << x.missing.toStdString();
    const auto parkPointer = [&] { x.Tool({"mousemove", "2000", "2000"}); };
    const KeyRun plain = PressInProgram(x, "space", [&](const QString&) { parkPointer(); });
    ASSERT_FALSE(plain.before.isNull());
    ASSERT_NE(plain.after, plain.before);

    // xdotool key names; none: the first menu, opened with the pointer.
    const struct {
        const char* what;
        QStringList keys;
        bool marksTheMenuBar;  // then Escape goes back to the scene
    } cases[] = {
        {"a menu closed with Escape", {}, false},
        {"Alt", {"Alt_L"}, true},
        {"Ctrl", {"Control_L"}, false},
        {"AltGr", {"ISO_Level3_Shift"}, false},
        {"Super", {"Super_L"}, false},
        {"Caps Lock", {"Caps_Lock", "Caps_Lock"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool changed = false;
        const KeyRun run = PressInProgram(x, "space", [&](const QString& window) {
            parkPointer();
            const QImage was = x.SettledScreen();
            if (c.keys.isEmpty()) {
                // The first menu's title, at the window's top-left corner.
                x.Tool({"mousemove", "--window", window, "20", "8"});
                x.Tool({"click", "1"});
            } else {
                x.Tool(QStringList{"key"} + c.keys);
            }
            changed = x.SettledScreen(c.keys.isEmpty() || c.marksTheMenuBar ? was : QImage()) != was;
            if (c.keys.isEmpty() || c.marksTheMenuBar) x.Tool({"key", "Escape"});
            parkPointer();
            x.SettledScreen();
        });
        EXPECT_EQ(changed, c.keys.isEmpty() || c.marksTheMenuBar) << "what the screen showed at once";
        EXPECT_TRUE(WithoutPointer(run.before) == WithoutPointer(plain.before))
            << "the screen changed before";
        EXPECT_TRUE(WithoutPointer(run.after) == WithoutPointer(plain.after))
            << "the space bar did not turn the crank as it does first";
    }
}

// Until a paint reaches the screen, the X server shows what the window's
// background says: the window colour, never black nor what lay there
// before (as at start-up, before the first paint). A stopped program
// cannot paint, so what shows where another window went is the server's.
TEST(OnXDisplayTest, WhatTheProgramHasNotPaintedShowsTheWindowColour) {
    QTemporaryDir dir, config, work;
    XServer x;
    if (!x.Start(dir.path())) GTEST_SKIP() << x.missing.toStdString();
    ProgramRun run;
    ASSERT_TRUE(run.Start(NUVRA_EXE, work.path(), config.path(), {}, x.Environment()));
    x.Tool({"mousemove", "2000", "2000"});  // the pointer in the corner, where it hides least
    const QImage scene = x.SettledScreen();
    run.Signal(SIGSTOP);
    {
        // A second copy of the program, over the first, then gone.
        ProgramRun over;
        ASSERT_TRUE(over.Start(NUVRA_EXE, work.path(), config.path(), {}, x.Environment()));
        x.SettledScreen();
    }
    const QImage uncovered = x.SettledScreen();
    run.Signal(SIGCONT);

    const QImage server = WithoutPointer(uncovered);
    int other = 0;
    for (int y = 0; y < server.height(); ++y)
        for (int x0 = 0; x0 < server.width(); ++x0)
            if ((server.pixel(x0, y) & 0xFFFFFF) != 0xFFFFFF) ++other;
    EXPECT_EQ(other, 0) << "pixels that are not the window colour";
    EXPECT_TRUE(WithoutPointer(x.SettledScreen(uncovered)) == WithoutPointer(scene))
        << "the program shows its frame again";
    EXPECT_EQ(run.StopWith(SIGTERM), 0);
}

}  // namespace
