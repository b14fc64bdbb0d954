// SPDX-License-Identifier: GPL-3.0-or-later
// Challenge files: a machine file with a section [NuvraDefi], read and
// refused as a machine file is, plus its count of machines.
#include "settings/MachineFile.h"
#include "settings/SettingsStore.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One text per key of SettingsTable(), in table order, so that two machines can be compared with a
// single EXPECT_EQ. A field that no key stores goes unnoticed here.
std::vector<std::string> Texts(const CNuvraMachine& m) {
    std::vector<std::string> out;
    for (const SettingKey& key : SettingsTable()) out.push_back(key.stored(m));
    return out;
}

class ChallengeFileTest : public ::testing::Test {
protected:
    // EXPECT_TRUE and not ASSERT_TRUE: the fatal form returns without a value, which a function
    // returning a string can't do. After a failed write the path still comes back and the test
    // runs on, marked as failed.
    std::string Write(const char* name, const std::string& bytes) const {
        const QString path = QDir(m_dir.path()).filePath(name);
        EXPECT_TRUE(WriteFile(path, QByteArray::fromStdString(bytes)));
        return path.toStdString();
    }
    // Deleted with the fixture, which gtest builds anew for each test, so no file carries over
    // from one test to the next.
    QTemporaryDir m_dir;
};

TEST_F(ChallengeFileTest, ExportedFromTheMemoriesReadsBackWithItsCount) {
    CNuvraMachine teacher;
    teacher.m_nMemoFunctionType_[1] = FT_AFFINE;
    teacher.m_dMemoA_[1] = 3;
    teacher.m_dMemoB_[1] = 1;
    teacher.m_dMemoA_[2] = -0.5;
    const std::string path = QDir(m_dir.path()).filePath("défi.nuvra").toStdString();
    const MachineFileResult exported = ExportChallengeFile(teacher, path, 3);
    ASSERT_TRUE(exported.ok) << exported.message;
    EXPECT_TRUE(ChallengeFileText(teacher, 3).ends_with("[NuvraDefi]\nMachines=3\n"));

    CNuvraMachine pupil;
    int machines = 0;
    const MachineFileResult read = ReadChallengeFile(path, pupil, &machines);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(machines, 3);
    EXPECT_EQ(Texts(pupil), Texts(teacher));
    // Still a machine file for an import.
    CNuvraMachine imported;
    EXPECT_TRUE(ImportMachineFile(imported, path).ok);

    // 0 and 11 lie just outside the range of 1 to 10. The refused exports aim at the path of the
    // good one, so that reading it once more below shows it intact.
    for (int wrong : {0, 11}) {
        EXPECT_FALSE(ExportChallengeFile(teacher, path, wrong).ok) << wrong;
        EXPECT_EQ(ChallengeFileText(teacher, wrong), "");
    }
    EXPECT_TRUE(ReadChallengeFile(path, pupil, &machines).ok) << "a refused export left the file";
}

TEST_F(ChallengeFileTest, AMachineFileWithoutTheSectionIsNoChallenge) {
    CNuvraMachine m;
    m.m_dA = 9;
    const std::vector<std::string> before = Texts(m);
    // Neither a valid count nor the expected 0, so the 0 checked below must have been written by
    // the call.
    int machines = -1;
    const MachineFileResult r =
        ReadChallengeFile(Write("machine.nuvra", MachineFileText(CNuvraMachine())), m, &machines);
    // Success with a count of 0 is how a plain machine file is told from a challenge, which gives
    // 1 to 10, and from a refused file, where ok is false.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(machines, 0);
    EXPECT_EQ(Texts(m), before);
}

TEST_F(ChallengeFileTest, IsRefusedAsAMachineFileIsAndChangesNothing) {
    CNuvraMachine good;
    const std::string whole = MachineFileText(good);
    // Swaps the first occurrence of from in a default machine's text, then appends the section.
    // With "strB=0\n" and "" the whole line goes; an empty from keeps the machine part intact. Any
    // other from must occur in the text, or replace throws std::out_of_range.
    const auto with = [&](const std::string& from, const std::string& to, const std::string& count) {
        std::string t = whole;
        if (!from.empty()) t.replace(t.find(from), from.size(), to);
        return t + "[NuvraDefi]\n" + count;
    };
    const std::string tail = ".\nLa machine n'a pas été modifiée.";
    struct Case {
        const char* name;
        std::string bytes;
        std::string fault;  // empty: the machine file's own refusal
    };
    const Case cases[] = {
        {"kind above 6", with("TypeFonction=1", "TypeFonction=7", "Machines=2\n"), ""},
        {"a word for a number", with("start=1.000000", "start=un", "Machines=2\n"), ""},
        {"a value missing", with("strB=0\n", "", "Machines=2\n"), ""},
        {"no machine section", "[NuvraDefi]\nMachines=2\n", ""},
        {"no count", with("", "", "Auteur=Mme L.\n"),
         "la valeur «\u00a0Machines\u00a0» de la section [NuvraDefi] manque"},
        {"no machines", with("", "", "Machines=0\n"),
         "la valeur «\u00a0Machines\u00a0» vaut 0\u00a0: un défi compte de 1 à 10 machines"},
        {"more than the memories", with("", "", "Machines=11\n"),
         "la valeur «\u00a0Machines\u00a0» vaut 11\u00a0: un défi compte de 1 à 10 machines"},
        {"a word for the count", with("", "", "Machines=trois\n"),
         "la valeur «\u00a0Machines\u00a0» n'est pas un nombre entier («\u00a0trois\u00a0»)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("défi.nuvra", c.bytes);
        CNuvraMachine m;
        m.m_dA = 7.25;
        const std::vector<std::string> before = Texts(m);
        int machines = -1;
        const MachineFileResult r = ReadChallengeFile(path, m, &machines);
        EXPECT_FALSE(r.ok);
        // A refusal resets the count too, so a caller never keeps the -1 it passed in.
        EXPECT_EQ(machines, 0);
        EXPECT_EQ(Texts(m), before);
        if (c.fault.empty()) {
            CNuvraMachine imported;
            EXPECT_EQ(r.message, ImportMachineFile(imported, path).message);
        } else {
            EXPECT_EQ(r.message, "Le fichier «\u00a0défi.nuvra\u00a0» ne peut pas être importé\u00a0: " +
                                     c.fault + tail);
        }
    }
    // A file that cannot be read is left to the import, which tells why.
    CNuvraMachine m;
    int machines = -1;
    const std::string absent = QDir(m_dir.path()).filePath("absent.nuvra").toStdString();
    EXPECT_TRUE(ReadChallengeFile(absent, m, &machines).ok);
    EXPECT_EQ(machines, 0);
}

}  // namespace
