/*
 * Tests how SetupEngine::Configure fills the engine from the title profile, finds a source folder
 * and reads the install record, along with the engine's drive and free-space queries. Each fixture
 * test sets up emulated drives and record values first, then calls Configure and checks the
 * engine's fields and its trace output. A source folder is taken from the first CD-ROM drive whose
 * label matches exactly and whose title folder holds the executable. Otherwise it is the title
 * folder inside the program's own folder. A record that has a "CD" value overrides either choice.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/setup_engine.h"
#include "tests/support/drives.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/seams.h"
#include "tests/support/title_names.h"
#include "title/profile.h"

namespace {

class ConfigureTest : public ::testing::Test {
protected:
    // Declared before engine_, so the engine is built after the guard and destroyed before it.
    RecordKeyGuard guard_;
    SetupEngine engine_;
    // Entry 0, the executable, is the file a disc must hold to be the title's.
    const char* installNames_[4] = {g_profileExecutable, g_installList[kPictEntry],
                                    g_installList[kReadmeEntry], nullptr};
    const std::string label_ = g_volumeLabelList[0];

    // The nullptr in the fourth argument becomes ownerWindow. Each call repeats the whole search,
    // so a loop can call it again after it changes the drives.
    void Configure() {
        engine_.Configure(installNames_, g_updateList, g_volumeLabelList, nullptr,
                          g_profileMaker, g_profileTitle, g_profileFolder,
                          static_cast<uint32_t>(g_requiredMegabytes));
    }
    // What sourceDir holds when no drive qualifies and no record names a CD.
    std::string FallbackSource() const { return TitleFolderIn(ProgramFolder()); }
};

// The trace Configure leaves: the record key it names and whether a record
// was found.
std::string ConfigureTrace(int installed) {
    // For example, installed 0 gives "Reg Key <Software\maker\title>" then a newline and "Inst
    // Flag [0]".
    return std::string("Reg Key <Software\\") + g_profileMaker + "\\" + g_profileTitle +
           ">\nInst Flag [" + std::to_string(installed) + "]";
}

}  // namespace

TEST_F(ConfigureTest, WithoutDiscOrRecordUsesTheProgramsFolder) {
    // Created before Configure, so Configure's trace is the only line it can hold.
    TraceRecorder traces;
    Configure();
    EXPECT_EQ(std::string(engine_.sourceDir), FallbackSource());
    EXPECT_EQ(engine_.installed, 0);
    EXPECT_STREQ(engine_.installFiles[0], g_profileExecutable);
    size_t updates = 0;
    for (; g_updateList[updates] != nullptr; ++updates) {
        EXPECT_STREQ(engine_.updateFiles[updates], g_updateList[updates]) << updates;
    }
    // The copied update list ends in an empty name rather than a null pointer.
    EXPECT_STREQ(engine_.updateFiles[updates], "");  // the end slot
    EXPECT_EQ(std::string(engine_.volumeLabels[0]), label_);
    EXPECT_STREQ(engine_.makerName, g_profileMaker);
    EXPECT_STREQ(engine_.titleName, g_profileTitle);
    EXPECT_STREQ(engine_.sourceFolder, g_profileFolder);
    EXPECT_EQ(std::string(engine_.registryPath),
              std::string("Software\\") + g_profileMaker + "\\" + g_profileTitle);
    EXPECT_EQ(engine_.requiredMegabytes, static_cast<uint32_t>(g_requiredMegabytes));
    EXPECT_EQ(engine_.ownerWindow, nullptr);
    // An ASSERT, so Lines()[0] is never read from an empty list.
    ASSERT_EQ(traces.Lines().size(), 1u);
    EXPECT_EQ(traces.Lines()[0], ConfigureTrace(0));
}

TEST_F(ConfigureTest, FindsTheTitlesDiscOnACdromDrive) {
    EmulatedDrive disc('e', DRIVE_CDROM, label_);
    disc.AddFile(InTitleFolder(g_profileExecutable), 100);
    Configure();
    // The drive letter joins the title folder with no backslash after the colon.
    EXPECT_EQ(std::string(engine_.sourceDir), TitleFolderIn("e:"));
    EXPECT_EQ(engine_.installed, 0);
}

TEST_F(ConfigureTest, TakesTheFirstMatchingDriveInLetterOrder) {
    EmulatedDrive first('d', DRIVE_CDROM, label_);
    EmulatedDrive second('f', DRIVE_CDROM, label_);
    first.AddFile(InTitleFolder(g_profileExecutable), 10);
    second.AddFile(InTitleFolder(g_profileExecutable), 10);
    Configure();
    // Both drives qualify; d comes before f, so d wins.
    EXPECT_EQ(std::string(engine_.sourceDir), TitleFolderIn("d:"));
}

TEST_F(ConfigureTest, PassesOverDiscsThatDoNotQualify) {
    struct Case { const char* what; char letter; UINT kind; std::string label; bool probe; };
    // Only an exact label on a CD-ROM drive whose title folder holds the executable qualifies.
    // Each case breaks just one of these conditions.
    std::vector<Case> cases = {
        {"label only begins with the title", 'e', DRIVE_CDROM, label_ + "X", true},
        {"disc without the probe file", 'e', DRIVE_CDROM, label_, false},
        {"fixed drive", 'g', DRIVE_FIXED, label_, true},
        {"removable drive", 'h', DRIVE_REMOVABLE, label_, true},
        {"network drive", 'i', DRIVE_REMOTE, label_, true},
        {"RAM disk", 'j', DRIVE_RAMDISK, label_, true},
    };
    // A label written without single-byte letters has no other letter case.
    if (OtherLetterCase(label_) != label_) {
        cases.push_back({"label differs in letter case", 'e', DRIVE_CDROM, OtherLetterCase(label_), true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Destroyed at the end of each pass, so the next case starts with only its own drive.
        EmulatedDrive drive(c.letter, c.kind, c.label);
        if (c.probe) drive.AddFile(InTitleFolder(g_profileExecutable), 10);
        else drive.AddFile(InTitleFolder(g_installList[kPictEntry]), 10);
        Configure();
        EXPECT_EQ(std::string(engine_.sourceDir), FallbackSource());
    }
}

TEST_F(ConfigureTest, QueryDriveReportsKindAndLabel) {
    EmulatedDrive disc('e', DRIVE_CDROM, label_);
    char label[260] = "old";
    // Here 2 is what a CD-ROM drive gives, c: gives 1 and a missing drive gives 0.
    EXPECT_EQ(engine_.QueryDrive("e:\\", label, sizeof label), 2);
    EXPECT_EQ(std::string(label), label_);
    // One byte too small for the label and its terminator: left as it was.
    std::string small(label_.size(), 'o');
    small.back() = '\0';
    const std::string before = small;
    EXPECT_EQ(engine_.QueryDrive("e:\\", &small[0], small.size()), 2);
    EXPECT_EQ(small, before);
    EXPECT_EQ(engine_.QueryDrive("c:\\", label, sizeof label), 1);
    strcpy(label, "kept");
    EXPECT_EQ(engine_.QueryDrive("q:\\", label, sizeof label), 0);  // no such drive
    EXPECT_STREQ(label, "kept");
}

TEST_F(ConfigureTest, ARecordOverridesTheLocatedSource) {
    EmulatedDrive disc('e', DRIVE_CDROM, label_);
    disc.AddFile(InTitleFolder(g_profileExecutable), 10);
    PutRecordText("Dir", InstallFolderIn("d:\\Games"));
    PutRecordText("CD", TitleFolderIn("f:"));
    PutRecordNumber("InstType", 1);
    TraceRecorder traces;
    Configure();
    // With Dir, CD and InstType all stored, installed becomes 1 and the record's f: folder
    // replaces the disc found on e:.
    EXPECT_EQ(engine_.installed, 1);
    EXPECT_EQ(std::string(engine_.installDir), InstallFolderIn("d:\\Games"));
    EXPECT_EQ(std::string(engine_.sourceDir), TitleFolderIn("f:"));
    EXPECT_EQ(engine_.installType, 1);
    EXPECT_EQ(traces.Lines().back(), ConfigureTrace(1));
}

TEST_F(ConfigureTest, ARecordWithoutCdKeepsTheLocatedSource) {
    PutRecordText("Dir", InstallFolderIn("d:\\Games"));
    PutRecordNumber("InstType", 1);
    Configure();
    // installed stays 0 even though InstType is stored, while Dir is still taken.
    EXPECT_EQ(engine_.installed, 0);
    EXPECT_EQ(std::string(engine_.installDir), InstallFolderIn("d:\\Games"));
    EXPECT_EQ(std::string(engine_.sourceDir), FallbackSource());
}

// A record cut short after "CD" is no installation, but its folders still
// win over the disc in the drive, as they would over any source found.
TEST_F(ConfigureTest, ARecordWithoutInstallTypeStillNamesTheSource) {
    EmulatedDrive disc('e', DRIVE_CDROM, label_);
    disc.AddFile(InTitleFolder(g_profileExecutable), 10);
    PutRecordText("Dir", InstallFolderIn("d:\\Games"));
    PutRecordText("CD", TitleFolderIn("f:"));
    Configure();
    EXPECT_EQ(engine_.installed, 0);
    EXPECT_EQ(std::string(engine_.installDir), InstallFolderIn("d:\\Games"));
    EXPECT_EQ(std::string(engine_.sourceDir), TitleFolderIn("f:"));
}

TEST(FreeMegabytesOf, CountsTheVolumesWholeFreeMegabytes) {
    SetupEngine engine;
    ULARGE_INTEGER available, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExA("c:\\", &available, &total, &totalFree));
    // Whole megabytes by shifting out 20 bits: 10,737,418,240 free bytes gives 10240. The 64 MB
    // tolerance absorbs changes in free space between the two queries.
    const int64_t expected = static_cast<int64_t>(totalFree.QuadPart >> 20);
    EXPECT_NEAR(engine.FreeMegabytesOf("c:\\"), expected, 64);
    // At 4 GiB or less, the result cannot show that counts larger than 32 bits of bytes are kept.
    if (totalFree.QuadPart <= (4ull << 30)) {
        GTEST_SKIP() << "the volume has 4 GiB free or less; the 64-bit case is not shown";
    }
    EXPECT_GT(engine.FreeMegabytesOf("c:\\"), 4096u);
}

TEST(FreeMegabytesOf, AsksTheVolumeThatWillHoldAMissingFolder) {
    SetupEngine engine;
    const int64_t root = engine.FreeMegabytesOf("c:\\");
    ASSERT_GT(root, 0);
    // The folder need not exist; its drive's free space is reported.
    EXPECT_NEAR(engine.FreeMegabytesOf(InstallFolderIn("c:\\Program Files").c_str()), root, 64);
    EXPECT_NEAR(engine.FreeMegabytesOf("c:\\no\\such\\folder\\"), root, 64);
    // A missing drive gives 0 rather than another volume's figure.
    EXPECT_EQ(engine.FreeMegabytesOf("q:\\Games"), 0u);  // no such drive: nothing free
    // An unreachable share: its free space is not some other drive's.
    EXPECT_EQ(engine.FreeMegabytesOf("\\\\kit-no-such-server\\share\\Games"), 0u);
}
