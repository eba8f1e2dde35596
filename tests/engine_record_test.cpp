#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/setup_engine.h"
#include "tests/support/registry.h"
#include "title/profile.h"

namespace {

// Slot k of a list as the raw 128 bytes.
std::string Slot(FileList list, size_t k) { return std::string(list[k], kNameSlotBytes); }

size_t NamesBeforeEnd(FileList list) {
    size_t count = 0;
    while (list[count][0] != '\0') ++count;
    return count;
}

}  // namespace

// What a caller of a new engine meets: no copy running, every entry
// selected, no lists and no source yet, the install base preselected, and
// a record that says an install of every file.
TEST(SetupEngineRecord, ANewEngineIsIdleAndSelectsEverything) {
    RecordKeyGuard guard;
    SetupEngine engine;
    EXPECT_FALSE(engine.IsBusy());
    for (int32_t k = 0; k < kSelectableEntries; ++k) EXPECT_TRUE(engine.IsSelected(k)) << k;
    EXPECT_EQ(engine.InstallName(0), nullptr);
    EXPECT_STREQ(engine.installBase, "c:\\Program Files");
    char source[16] = "untouched";
    engine.GetSourceDir(source, sizeof source);
    EXPECT_STREQ(source, "");
    ASSERT_TRUE(engine.WriteInstallRecord());
    std::vector<unsigned char> bytes;
    DWORD type = 0;
    ASSERT_TRUE(GetRecordBytes("InstType", &bytes, &type));
    EXPECT_EQ(bytes, std::vector<unsigned char>(4, 0));
}

TEST(SetupEngineRecord, SharedCountersAreLockFree32BitWords) {
    SetupEngine engine;
    EXPECT_EQ(sizeof engine.busy, 4u);
    EXPECT_EQ(sizeof engine.cancelState, 4u);
    EXPECT_EQ(sizeof engine.bytesCopied, 4u);
    EXPECT_TRUE(engine.busy.is_lock_free());
    EXPECT_TRUE(engine.cancelState.is_lock_free());
    EXPECT_TRUE(engine.bytesCopied.is_lock_free());
}

TEST(FileListCopy, KeepsNamesInOrderWithOneEmptyEndSlot) {
    SetupEngine engine;
    const char* names[] = {"a.pac", "movie/movie01.mpg", "readme.txt", nullptr};
    engine.installFiles = engine.CopyList(engine.installFiles, names);
    ASSERT_EQ(NamesBeforeEnd(engine.installFiles), 3u);
    EXPECT_STREQ(engine.installFiles[1], "movie/movie01.mpg");
    EXPECT_EQ(Slot(engine.installFiles, 0), std::string("a.pac") + std::string(123, '\0'));
    EXPECT_EQ(Slot(engine.installFiles, 3), std::string(kNameSlotBytes, '\0'));
}

TEST(FileListCopy, AnEmptySourceGivesOnlyTheEndSlot) {
    SetupEngine engine;
    const char* names[] = {nullptr};
    engine.updateFiles = engine.CopyList(engine.updateFiles, names);
    EXPECT_EQ(NamesBeforeEnd(engine.updateFiles), 0u);
    EXPECT_EQ(Slot(engine.updateFiles, 0), std::string(kNameSlotBytes, '\0'));
}

TEST(FileListCopy, NameLengthLimitIs127Bytes) {
    SetupEngine engine;
    std::string longest(127, 'n');
    std::string tooLong(128, 'x');
    const char* names[] = {longest.c_str(), tooLong.c_str(), "after.pac", nullptr};
    engine.installFiles = engine.CopyList(engine.installFiles, names);
    EXPECT_EQ(Slot(engine.installFiles, 0), longest + '\0');
    // The over-long name keeps its position but is never cut into another
    // name: it is stored as a name no file function accepts.
    EXPECT_STREQ(engine.installFiles[1], "|");
    EXPECT_STREQ(engine.installFiles[2], "after.pac");
    EXPECT_EQ(NamesBeforeEnd(engine.installFiles), 3u);
}

TEST(FileListCopy, ReplacingAListAndTearingDownTwiceIsSafe) {
    SetupEngine engine;
    engine.installFiles = engine.CopyList(engine.installFiles, g_installList);
    engine.installFiles = engine.CopyList(engine.installFiles, g_updateList);
    EXPECT_EQ(NamesBeforeEnd(engine.installFiles), 10u);
    EXPECT_TRUE(engine.FreeList(nullptr));
    engine.Teardown();
    EXPECT_EQ(engine.installFiles, nullptr);
    engine.Teardown();  // the destructor runs it once more
}

// The copy range's type is the kind of install the record keeps.
TEST(SetupEngineAccessors, TheCopyRangesTypeIsWhatTheRecordHolds) {
    RecordKeyGuard guard;
    SetupEngine engine;
    for (int32_t type : {1, 0, 2}) {
        SCOPED_TRACE(type);
        engine.SetCopyRange(type, 0, 9999);
        ASSERT_TRUE(engine.WriteInstallRecord());
        std::vector<unsigned char> bytes;
        DWORD kind = 0;
        ASSERT_TRUE(GetRecordBytes("InstType", &bytes, &kind));
        EXPECT_EQ(kind, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(bytes, (std::vector<unsigned char>{static_cast<unsigned char>(type), 0, 0, 0}));
    }
}

TEST(SetupEngineAccessors, IsBusyOnlyForOne) {
    SetupEngine engine;
    for (int32_t value : {0, 1, 2, -1, 3}) {
        engine.busy = value;
        EXPECT_EQ(engine.IsBusy(), value == 1) << value;
    }
}

TEST(SetupEngineAccessors, GetSourceDirCopiesOnlyIntoABufferThatHoldsIt) {
    SetupEngine engine;
    std::string longest(259, 's');
    strcpy(engine.sourceDir, longest.c_str());
    char big[1024];
    engine.GetSourceDir(big, sizeof big);
    EXPECT_EQ(std::string(big), longest);
    char small[16] = "untouched";
    engine.GetSourceDir(small, sizeof small);
    EXPECT_STREQ(small, "");  // refused, not cut
}

TEST(SetupEngineAccessors, SelectionBytesCoverPositionsBelowTwenty) {
    SetupEngine engine;
    engine.selected[3] = 0;
    engine.selected[4] = 2;  // only exactly 1 means selected
    EXPECT_TRUE(engine.IsSelected(0));
    EXPECT_FALSE(engine.IsSelected(3));
    EXPECT_FALSE(engine.IsSelected(4));
    EXPECT_TRUE(engine.IsSelected(19));
    EXPECT_TRUE(engine.IsSelected(20));
    EXPECT_TRUE(engine.IsSelected(47));
}

TEST(TitleProfile, ListsHaveTheirNamesInPlace) {
    size_t installCount = 0, updateCount = 0;
    while (g_installList[installCount]) ++installCount;
    while (g_updateList[updateCount]) ++updateCount;
    EXPECT_EQ(installCount, 48u);
    EXPECT_EQ(updateCount, 10u);
    for (int k = 0; k < 6; ++k) EXPECT_STREQ(g_installList[21 + k], g_updateList[k]);
    EXPECT_STREQ(g_installList[kReadmeEntry], "readme.txt");
    EXPECT_STREQ(g_installList[kUninstallerEntry], "uninst.exe");
    EXPECT_STREQ(g_installList[28], "movie/movie01.mpg");
    EXPECT_STREQ(g_installList[47], "movie/movie20.mpg");
    // The disc is labelled with the title's name; only the first label is
    // looked at.
    EXPECT_STREQ(g_volumeLabelList[0], g_profileTitle);
    EXPECT_EQ(g_volumeLabelList[1], nullptr);
    // The title, an ideographic space and セットアップ, as code page 932 bytes.
    EXPECT_EQ(std::string(g_windowClassName),
              std::string(g_profileTitle) + "\x81\x40\x83\x5A\x83\x62\x83\x67\x83\x41\x83\x62\x83\x76");
}
