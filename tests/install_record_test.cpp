/*
 * Tests the engine's install record in the registry. ReadInstallRecord fills installDir, sourceDir
 * and installType from the values Dir, CD and InstType under g_profileKeyPath, and
 * WriteInstallRecord creates the key and stores them there. The lower OpenRecordKey,
 * CreateRecordKey, GetRecordValue, SetRecordValue and DeleteRecordKey calls are checked for
 * leaving registryKey null once they end or fail. Each test gets a fresh fixture: a RecordKeyGuard
 * around the registry, an engine, and a TraceRecorder whose lines name, in order, the key opened
 * or created and each value read or written with its contents.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/setup_engine.h"
#include "tests/support/registry.h"
#include "tests/support/seams.h"
#include "tests/support/title_names.h"
#include "title/profile.h"

namespace {

// Members are built in declaration order and torn down in reverse, so the engine and the trace
// recorder are gone before the guard is.
class InstallRecordTest : public ::testing::Test {
protected:
    RecordKeyGuard guard_;
    SetupEngine engine_;
    TraceRecorder traces_;

    // Marker values: a test that expects a failed read to leave a field alone compares the field
    // against these afterwards.
    void PresetFields() {
        strcpy(engine_.installDir, "before-dir");
        strcpy(engine_.sourceDir, "before-cd");
        engine_.installType = 7;
    }
};

// The raw bytes of text without a terminator; callers append '\0' themselves wherever the stored
// value holds one.
std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A record as an install under c:\Program Files leaves it.
const std::string kInstalledDir = InstallFolderIn("c:\\Program Files");
// Both records are built when the program starts, from the same helpers the install tests use to
// name their folders.
const std::string kDiscFolder = TitleFolderIn("e:");

}  // namespace

// With no key nothing at all is traced, not even an open, so a failed open adds no line to the
// trace.
TEST_F(InstallRecordTest, ReadWithoutKeyChangesNothing) {
    PresetFields();
    EXPECT_FALSE(engine_.ReadInstallRecord());
    EXPECT_STREQ(engine_.installDir, "before-dir");
    EXPECT_STREQ(engine_.sourceDir, "before-cd");
    EXPECT_EQ(engine_.installType, 7);
    EXPECT_TRUE(traces_.Lines().empty());
    EXPECT_EQ(engine_.registryKey, nullptr);
}

TEST_F(InstallRecordTest, ReadTakesAllThreeValuesAndClosesTheKey) {
    PutRecordText("Dir", kInstalledDir);
    PutRecordText("CD", kDiscFolder);
    PutRecordNumber("InstType", 2);
    ASSERT_TRUE(engine_.ReadInstallRecord());
    EXPECT_EQ(std::string(engine_.installDir), kInstalledDir);
    EXPECT_EQ(std::string(engine_.sourceDir), kDiscFolder);
    EXPECT_EQ(engine_.installType, 2);
    EXPECT_EQ(engine_.registryKey, nullptr);
    // One line per step: the open, then Dir, CD and InstType in that order, each with the value it
    // read; the number is traced in decimal.
    const std::vector<std::string> expected = {
        std::string("open <") + g_profileKeyPath + ">", "Dir <" + kInstalledDir + ">",
        "CD <" + kDiscFolder + ">", "InstType <2>"};
    EXPECT_EQ(traces_.Lines(), expected);
}

// Values are read in the order Dir, CD, InstType, and each one read is stored before the next is
// tried. A missing Dir leaves all three presets; a missing CD leaves only installDir new; a
// missing InstType leaves the type at 7 while both texts are new. Every row still returns false
// and closes the key.
TEST_F(InstallRecordTest, ReadStopsAtAMissingValueKeepingWhatWasRead) {
    const std::string dir = InstallFolderIn("d:\\Games");
    const std::string cd = TitleFolderIn("d:");
    struct Case { const char* missing; std::string dir; std::string cd; int32_t type; };
    const Case cases[] = {
        {"Dir", "before-dir", "before-cd", 7},
        {"CD", dir, "before-cd", 7},
        {"InstType", dir, cd, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // Each row starts with no maker key at all, so the three Put calls rebuild a whole record
        // before one value is taken out of it.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
        PresetFields();
        PutRecordText("Dir", dir);
        PutRecordText("CD", cd);
        PutRecordNumber("InstType", 1);
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, g_profileKeyPath, 0, KEY_ALL_ACCESS, &key), 0);
        RegDeleteValueA(key, c.missing);
        RegCloseKey(key);
        EXPECT_FALSE(engine_.ReadInstallRecord());
        EXPECT_EQ(std::string(engine_.installDir), c.dir);
        EXPECT_EQ(std::string(engine_.sourceDir), c.cd);
        EXPECT_EQ(engine_.installType, c.type);
        EXPECT_EQ(engine_.registryKey, nullptr);
    }
}

// "c:\" plus 257 letters is 260 bytes, the same as the 259-byte text plus terminator that
// WriteOfAFullFieldStaysInsideIt reads back. Its length would fit the field, so only the missing
// terminator makes the second row fail.
TEST_F(InstallRecordTest, ReadRefusesTextsThatDoNotFitOrAreUnterminated) {
    struct Case { const char* what; DWORD type; std::string data; };
    const Case cases[] = {
        {"longer than the field", REG_SZ, std::string(300, 'x') + '\0'},
        // Stored raw: the registry would add a terminator to a text value.
        {"fills the field without a terminator", REG_BINARY, "c:\\" + std::string(257, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresetFields();
        PutRecordValue("Dir", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
        PutRecordText("CD", kDiscFolder);
        PutRecordNumber("InstType", 1);
        EXPECT_FALSE(engine_.ReadInstallRecord());
        EXPECT_STREQ(engine_.installDir, "before-dir");
        EXPECT_EQ(engine_.registryKey, nullptr);
    }
}

TEST_F(InstallRecordTest, ADirThatIsNotAnAbsoluteFolderIsNoRecord) {
    // The update writes into Dir and the uninstall deletes from it: an
    // empty or relative one would mean wherever the program runs.
    const std::string folder = g_profileFolder;
    // Rows: empty, relative, rooted without a drive, and drive-relative ("c:folder"). Each is
    // refused before installDir or sourceDir changes.
    for (const std::string& dir : {std::string(), std::string(g_profileMaker) + "\\" + folder,
                                   "\\" + folder, "c:" + folder}) {
        SCOPED_TRACE(dir);
        PresetFields();
        PutRecordText("Dir", dir);
        PutRecordText("CD", kDiscFolder);
        PutRecordNumber("InstType", 2);
        EXPECT_FALSE(engine_.ReadInstallRecord());
        EXPECT_STREQ(engine_.installDir, "before-dir");
        EXPECT_STREQ(engine_.sourceDir, "before-cd");
        EXPECT_EQ(engine_.registryKey, nullptr);
    }
    // CD and InstType are still there from the last row, so only Dir changes here.
    PutRecordText("Dir", TitleFolderIn("\\\\server\\games"));  // a share is a folder of its own
    EXPECT_TRUE(engine_.ReadInstallRecord());
}

// PutRecordText stores "1" as the two bytes 0x31 0x00. They land in the low two bytes of the
// little-endian int, and its high two keep 0x7F7F, giving 0x7F7F0031.
TEST_F(InstallRecordTest, ReadTakesATwoByteStringInstTypeAsRawBytes) {
    PutRecordText("Dir", "c:\\x");
    PutRecordText("CD", "c:\\y");
    PutRecordText("InstType", "1");
    engine_.installType = 0x7F7F7F7F;
    ASSERT_TRUE(engine_.ReadInstallRecord());
    EXPECT_EQ(static_cast<uint32_t>(engine_.installType), 0x7F7F0031u);
}

// Texts are written with two zero bytes after them. Dir's 30 bytes become 32, which the registry
// holds as 64; CD's 13 become 15, held as 30. InstType is a little-endian DWORD.
TEST_F(InstallRecordTest, WriteStoresTextPlusTwoBytesAndTheNumber) {
    ASSERT_FALSE(RecordKeyExists(MakerKeyPath()));
    // ASCII texts: the registry holds two bytes for each of their bytes.
    std::string dir = "c:\\Program Files\\Maker\\Title01";  // 30 bytes
    ASSERT_EQ(dir.size(), 30u);
    std::string cd = "e:\\GameFolder";  // 13 bytes
    ASSERT_EQ(cd.size(), 13u);
    strcpy(engine_.installDir, dir.c_str());
    strcpy(engine_.sourceDir, cd.c_str());
    engine_.installType = 2;
    ASSERT_TRUE(engine_.WriteInstallRecord());
    EXPECT_EQ(engine_.registryKey, nullptr);
    EXPECT_TRUE(RecordKeyExists(MakerKeyPath()));  // the missing parent was made too

    std::vector<unsigned char> bytes;
    DWORD type = 0;
    ASSERT_TRUE(GetRecordBytes("Dir", &bytes, &type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(StoredRecordBytes("Dir"), 2u * 32);  // 30 + 2 bytes written
    bytes.resize(32);
    EXPECT_EQ(bytes, Bytes(dir + '\0' + '\0'));
    EXPECT_EQ(StoredRecordBytes("CD"), 2u * 15);
    ASSERT_TRUE(GetRecordBytes("InstType", &bytes, &type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{2, 0, 0, 0}));
    const std::vector<std::string> expected = {
        std::string("create <") + g_profileKeyPath + ">", "Dir <" + dir + ">", "CD <" + cd + ">",
        "InstType <2>"};
    EXPECT_EQ(traces_.Lines(), expected);

    // A second engine reads the record back, so what was written is something ReadInstallRecord
    // takes.
    SetupEngine reader;
    ASSERT_TRUE(reader.ReadInstallRecord());
    EXPECT_STREQ(reader.installDir, dir.c_str());
}

// Where the 30-byte text above was written with two zero bytes, this 259-byte one gets just one:
// 260 bytes in all, which is no more than the field holds, held as 520.
TEST_F(InstallRecordTest, WriteOfAFullFieldStaysInsideIt) {
    std::string longest = "c:\\" + std::string(256, 'p');
    strcpy(engine_.installDir, longest.c_str());
    ASSERT_TRUE(engine_.WriteInstallRecord());
    EXPECT_EQ(StoredRecordBytes("Dir"), 2u * 260);
    SetupEngine reader;
    ASSERT_TRUE(reader.ReadInstallRecord());
    EXPECT_EQ(std::string(reader.installDir), longest);
}

// "new" plus two zero bytes is 5 bytes, held as 10; the value Player, which the write does not
// name, keeps its bytes.
TEST_F(InstallRecordTest, WriteOverwritesItsValuesAndKeepsOthers) {
    PutRecordText("Dir", "old");
    PutRecordText("Player", "kept");
    strcpy(engine_.installDir, "new");
    ASSERT_TRUE(engine_.WriteInstallRecord());
    std::vector<unsigned char> bytes;
    DWORD type = 0;
    ASSERT_TRUE(GetRecordBytes("Player", &bytes, &type));
    EXPECT_EQ(bytes, Bytes(std::string("kept") + '\0'));
    ASSERT_TRUE(GetRecordBytes("Dir", &bytes, &type));
    EXPECT_EQ(bytes[0], 'n');
    EXPECT_EQ(StoredRecordBytes("Dir"), 2u * 5);
}

// The maker key above the title key stays, and deleting the title key a second time returns false
// because nothing is left to delete.
TEST_F(InstallRecordTest, DeleteRemovesOnlyTheTitleKey) {
    PutRecordText("Dir", "c:\\x");
    ASSERT_TRUE(engine_.DeleteRecordKey(g_profileKeyPath));
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
    EXPECT_TRUE(RecordKeyExists(MakerKeyPath()));
    EXPECT_FALSE(engine_.DeleteRecordKey(g_profileKeyPath));
}

// Three failures in turn: a read of a missing value, a write under a name too long for the
// registry, and an open of a missing key. After each, registryKey is null again.
TEST_F(InstallRecordTest, FailedValueOperationsCloseTheKey) {
    ASSERT_TRUE(engine_.CreateRecordKey(g_profileKeyPath));
    ASSERT_NE(engine_.registryKey, nullptr);
    char buffer[4];
    EXPECT_FALSE(engine_.GetRecordValue("Missing", REG_SZ, buffer, sizeof buffer));
    EXPECT_EQ(engine_.registryKey, nullptr);

    ASSERT_TRUE(engine_.OpenRecordKey(g_profileKeyPath));
    std::string overlongName(17000, 'v');  // beyond the registry's name limit
    EXPECT_FALSE(engine_.SetRecordValue(overlongName.c_str(), REG_SZ, "x", 2));
    EXPECT_EQ(engine_.registryKey, nullptr);
    EXPECT_FALSE(engine_.OpenRecordKey((std::string(MakerKeyPath()) + "\\NoSuchTitle").c_str()));
    EXPECT_EQ(engine_.registryKey, nullptr);
}

// Teardown also closes a key that a CreateRecordKey left open.
TEST_F(InstallRecordTest, TeardownClosesAnOpenKey) {
    ASSERT_TRUE(engine_.CreateRecordKey(g_profileKeyPath));
    engine_.Teardown();
    EXPECT_EQ(engine_.registryKey, nullptr);
}
