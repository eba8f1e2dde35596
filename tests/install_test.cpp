// Install and uninstall against the prefix's registry, file system and
// shell folders, with the message boxes caught and answered on this thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/seams.h"
#include "engine/setup_engine.h"
#include "res/resource.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/drives.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/seams.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

// The question boxes' caption, the uninstall question built from the title's name, and the title's
// shortcut file, all compared with what the engine shows and makes.
const std::string kQuestionTitle = "確認";
const std::string kUninstallQuestion =
    std::string(g_profileTitle) + " のアンインストールを開始します。\n開始してもよろしいですか？";
const std::string kTitleLink = std::string(g_profileTitle) + ".lnk";

// A status text of the copy's spinner: a name of the install list, a blank
// and the spinner's frame.
bool NamesAListedFile(const std::string& text) {
    // rfind with position 0 is a prefix test. With a listed name "a.pac", "a.pac -" matches but
    // "a.pac.bak -" does not. The empty status never matches, so it stays among the phases.
    for (size_t k = 0; g_installList[k] != nullptr; ++k) {
        if (text.rfind(std::string(g_installList[k]) + " ", 0) == 0) return true;
    }
    return false;
}

// The entries the source folder holds: the executable up to the
// uninstaller, so every shortcut has its file.
constexpr int kSourceEntries = kUninstallerEntry + 1;

// A title with the profile's lists, its source folder filled with small
// files, and a base folder to install under.
class InstallTest : public ::testing::Test {
protected:
    // source_, base_ and the others are initialised in declaration order from root_, so root_ has
    // to be declared before them. makerGroup_ and group_ lie in the shared programs folder, which
    // is why SetUp insists that it is empty and TearDown clears it.
    RecordKeyGuard guard_;
    ScratchDir root_;
    OpenDialog dialog_;
    SetupEngine engine_;
    std::string source_ = TitleFolderIn(root_ / "disc");
    std::string base_ = root_ / "Games";
    std::string target_ = InstallFolderIn(base_);
    std::string makerGroup_ = MakerFolderIn(CommonProgramsFolder());
    std::string group_ = ProgramGroupIn(CommonProgramsFolder());

    // Entry 0 of the shared install list is set to the executable's name before the engine is
    // built from the lists. Each of the kSourceEntries source files gets a length of its own, 1000
    // + k bytes, so a file copied to the wrong name is noticed.
    void SetUp() override {
        ASSERT_FALSE(FileExists(makerGroup_)) << "left over from an earlier run";
        g_installList[0] = g_profileExecutable;
        BuildEngine(&engine_, TitleInstalling(source_, base_));
        engine_.SetProgressCtrl(IDC_PROGRESS);
        engine_.SetRequiredMegabytes(1);
        MakeFolder(root_ / "disc");
        MakeFolder(source_);
        for (int k = 0; k < kSourceEntries; ++k) MakeFile(source_ + "\\" + g_installList[k], 1000 + k, k);
    }
    // The programs folder is shared across the prefix, so the maker's group is removed even when a
    // test has failed partway.
    void TearDown() override { RemoveTree(makerGroup_); }

    std::string Target(const std::string& name) const { return target_ + "\\" + name; }
};

}  // namespace

// base_ exists but neither the maker folder nor the target does. That is why the folder question
// comes first and the finished box second, and why the maker folder exists afterwards.
TEST_F(InstallTest, ACompleteInstall) {
    MakeFolder(base_);
    MessageBoxCatcher catcher(IDYES);
    ASSERT_TRUE(engine_.RunInstall());
    EXPECT_EQ(engine_.installed, 1);
    EXPECT_EQ(std::string(engine_.installDir), target_);
    for (int k = 0; k < kSourceEntries; ++k) {
        EXPECT_EQ(ReadBytes(Target(g_installList[k])), ReadBytes(source_ + "\\" + g_installList[k]))
            << g_installList[k];
    }
    SetupEngine reader;
    ASSERT_TRUE(reader.ReadInstallRecord());
    EXPECT_EQ(std::string(reader.installDir), target_);
    EXPECT_EQ(std::string(reader.sourceDir), source_);
    EXPECT_EQ(reader.installType, 0);
    for (const std::string& link : {kTitleLink, std::string("README.lnk"),
                                    std::string("アンインストール.lnk")}) {
        EXPECT_TRUE(FileExists(group_ + "\\" + link)) << link;
    }
    const std::vector<std::string> statuses = {
        "レジストリにゲーム情報を書き込んでいます。", "スタートメニューに登録しています。",
        "インストールが完了しました。", ""};
    std::vector<std::string> phases;
    // The spinner's texts appear in any number between the phase texts, so only the phase texts
    // are compared, the final empty one included.
    for (const std::string& text : dialog_.StatusTexts()) {
        // Between them the copy's own spinner texts name the files.
        if (!NamesAListedFile(text)) phases.push_back(text);
    }
    EXPECT_EQ(phases, statuses);
    ASSERT_EQ(catcher.Boxes().size(), 2u);  // the new folder chain was asked for first
    EXPECT_TRUE(catcher.Boxes()[0].questionIcon);
    EXPECT_EQ(catcher.Boxes()[1].caption, "終了");
    EXPECT_EQ(catcher.Boxes()[1].text, "インストールが完了しました。");
    EXPECT_EQ(catcher.Boxes()[1].owner, nullptr);
    EXPECT_TRUE(catcher.Boxes()[1].warningIcon);
    EXPECT_TRUE(FileExists(MakerFolderIn(base_)));
    EXPECT_EQ(dialog_.ProgressPosition(), 1000);
}

// With the whole folder chain already there, the engine asks nothing before it copies.
TEST_F(InstallTest, AnExistingTargetIsUsedWithoutAQuestion) {
    MakeFolder(base_);
    MakeFolder(MakerFolderIn(base_));
    MakeFolder(target_);
    MessageBoxCatcher catcher;
    ASSERT_TRUE(engine_.RunInstall());
    ASSERT_EQ(catcher.Boxes().size(), 1u);  // only the finished box
    EXPECT_EQ(catcher.Boxes()[0].caption, "終了");
}

// base_ was never made by SetUp. Once the question is declined, not even the first folder of the
// chain exists, and a second box names the target that could not be made.
TEST_F(InstallTest, DecliningTheFolderQuestionMakesNothing) {
    MessageBoxCatcher catcher(IDNO);
    EXPECT_FALSE(engine_.RunInstall());
    ASSERT_EQ(catcher.Boxes().size(), 2u);
    EXPECT_EQ(catcher.Boxes()[0].caption, kQuestionTitle);
    EXPECT_EQ(catcher.Boxes()[0].text, target_ + "\nフォルダを作成します。\nよろしいですか？");
    EXPECT_TRUE(catcher.Boxes()[0].questionIcon);
    EXPECT_EQ(catcher.Boxes()[0].buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(catcher.Boxes()[1].text, target_ + " フォルダを作成できませんでした。");
    EXPECT_TRUE(catcher.Boxes()[1].warningIcon);
    EXPECT_FALSE(FileExists(base_));
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
    EXPECT_EQ(engine_.installed, 0);
}

TEST_F(InstallTest, AJapaneseBaseFolderIsKeptWhole) {
    // 表 ends in the byte 0x5C, the backslash: 年表 is not 年 with a
    // separator, and 年表データ holds no folder 年表.
    struct Case { std::string base; bool exists; };
    // The first row's base exists and the second's does not. In both rows the maker and title
    // folders below the base are still missing, so the question comes each time.
    const Case cases[] = {{root_ / "年表", true}, {root_ / "年表データ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        if (c.exists) MakeFolder(c.base);
        strcpy(engine_.installBase, c.base.c_str());
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine_.RunInstall());
        const std::string target = InstallFolderIn(c.base);
        EXPECT_EQ(std::string(engine_.installDir), target);
        ASSERT_GE(catcher.Boxes().size(), 2u);
        EXPECT_EQ(catcher.Boxes()[0].text, target + "\nフォルダを作成します。\nよろしいですか？");
        EXPECT_EQ(ReadBytes(target + "\\" + g_profileExecutable),
                  ReadBytes(source_ + "\\" + g_profileExecutable));
        EXPECT_FALSE(FileExists(c.base + g_profileMaker)) << "the maker folder lost its separator";
        EXPECT_FALSE(FileExists(root_ / "年表") && !c.exists) << "a stray folder 年表 was made";
        // RemoveTree could not take a folder that is the current directory, so the current
        // directory is moved out of it first.
        SetCurrentDirectoryA(root_.Path().c_str());  // the install left it in the target
        RemoveTree(c.base);
        RemoveTree(makerGroup_);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
    }
}

// Answering no stops each install at the folder question, yet installDir is already set by then. A
// base with one trailing backslash gives the same target as base_; with two, only one is dropped,
// and the target keeps a doubled separator.
TEST_F(InstallTest, TrailingBackslashesOfTheBaseFolder) {
    struct Case { std::string base; std::string target; };
    const Case cases[] = {
        {base_ + "\\", target_},
        {base_ + "\\\\", InstallFolderIn(base_ + "\\")},  // one of two is removed
    };
    for (const Case& c : cases) {
        strcpy(engine_.installBase, c.base.c_str());
        MessageBoxCatcher catcher(IDNO);
        EXPECT_FALSE(engine_.RunInstall());
        EXPECT_EQ(std::string(engine_.installDir), c.target);
    }
}

TEST_F(InstallTest, TheSpaceCheckComparesWholeMegabytes) {
    // On the small drive, which no other program writes to, with five and
    // a half megabytes free: five whole ones. A drive other programs write
    // to would give another figure at each reading.
    NEED_SMALL_DRIVE();
    // The base is made fresh on the small drive, whose root is kSmallDriveRoot.
    const std::string base = std::string(kSmallDriveRoot) + "kit-space-test";
    RemoveTree(base);
    MakeFolder(base);
    strcpy(engine_.installBase, base.c_str());
    {
        FilledSmallDrive full(5 * 1048576 + 524288);
        ASSERT_EQ(engine_.FreeMegabytesOf(base.c_str()), 5u);
        struct Case { int line; uint32_t required; bool installs; };
        // The 6 MB row comes first. It must find no maker folder, and the 5 MB row's install makes
        // one. Free space is compared in whole megabytes: 5.5 MB free reads as 5, enough for 5 but
        // not for 6.
        const Case cases[] = {{__LINE__, 6, false}, {__LINE__, 5, true}};
        for (const Case& c : cases) {
            ::testing::ScopedTrace trace(__FILE__, c.line, std::to_string(c.required) + " MB required");
            engine_.SetRequiredMegabytes(c.required);
            MessageBoxCatcher catcher(IDYES);
            EXPECT_EQ(engine_.RunInstall(), c.installs);
            if (c.installs) continue;
            ASSERT_EQ(catcher.Boxes().size(), 1u);
            EXPECT_EQ(catcher.Boxes()[0].text,
                      "k:\\ ドライブの空き容量が足りません。\n今現在のドライブの容量は 5Mです。\n"
                      "インストールするには 約6Mの容量が必要です。");
            EXPECT_EQ(catcher.Boxes()[0].caption, "確認");
            EXPECT_TRUE(catcher.Boxes()[0].warningIcon);
            EXPECT_FALSE(FileExists(MakerFolderIn(base)));
        }
    }
    SetCurrentDirectoryA(root_.Path().c_str());  // the install left it in the target
    RemoveTree(base);
}

TEST_F(InstallTest, WithoutTheTitlesExecutableNothingIsMade) {
    struct Case { const char* what; std::function<void()> arrange; };
    // Rows: no source folder at all, a source without the executable, and an executable whose full
    // path is too long for a path.
    const Case cases[] = {
        {"no source was found", [&] { engine_.sourceDir[0] = '\0'; }},
        {"a folder without the executable",
         [&] { DeleteFileA((source_ + "\\" + g_profileExecutable).c_str()); }},
        {"the executable's path does not fit",
         [&] {
             // The folder's name is sized from the root's and the executable's lengths, so the
             // path to the executable passes 260 bytes.
             const std::string deep =
                 root_ / std::string(260 - root_.Path().size() - strlen(g_profileExecutable), 'd');
             MakeFolder(deep);
             MakeFile(deep + "\\" + g_profileExecutable, 10);
             strcpy(engine_.sourceDir, deep.c_str());
         }},
    };
    MakeFolder(base_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row restores the good source before its own change, since the rows before it
        // changed sourceDir.
        strcpy(engine_.sourceDir, source_.c_str());
        c.arrange();
        MessageBoxCatcher catcher(IDYES);
        EXPECT_FALSE(engine_.RunInstall());
        // No box at all: each of these cases ends the install before the folder question. The
        // message streamed on failure shows the first box that did come.
        EXPECT_TRUE(catcher.Boxes().empty()) << catcher.Boxes().front().text;
        EXPECT_FALSE(FileExists(MakerFolderIn(base_)));
        EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
        EXPECT_FALSE(FileExists(makerGroup_));
        EXPECT_EQ(engine_.installed, 0);
    }
}

TEST_F(InstallTest, ATargetOnAMissingDrive) {
    // A drive letter with nothing behind it. The first run uses SetUp's 1 MB requirement, and the
    // space check reports 0M.
    strcpy(engine_.installBase, "q:\\Games");
    {
        // Nothing can be free on a drive that is not there.
        MessageBoxCatcher catcher;
        EXPECT_FALSE(engine_.RunInstall());
        ASSERT_EQ(catcher.Boxes().size(), 1u);
        EXPECT_EQ(catcher.Boxes()[0].text,
                  "q:\\ ドライブの空き容量が足りません。\n今現在のドライブの容量は 0Mです。\n"
                  "インストールするには 約1Mの容量が必要です。");
    }
    // With nothing required, the space check passes, and the run goes on to the folder question
    // and then the failure to make the folder.
    engine_.SetRequiredMegabytes(0);
    MessageBoxCatcher catcher(IDYES);
    EXPECT_FALSE(engine_.RunInstall());
    ASSERT_EQ(catcher.Boxes().size(), 2u);
    const std::string target = InstallFolderIn("q:\\Games");
    EXPECT_EQ(catcher.Boxes()[0].text, target + "\nフォルダを作成します。\nよろしいですか？");
    EXPECT_EQ(catcher.Boxes()[1].text, target + " フォルダを作成できませんでした。");
}

namespace {

// Shared with the read seam below, which has no other way to reach the engine or count its calls.
std::atomic<int> g_installReads{0};
SetupEngine* g_installEngine = nullptr;

// The cancel is set before the third read is done, so that read still returns its whole block and
// the copy sees the request only afterwards.
size_t AbortOnThirdRead(void* buffer, size_t bytes, FILE* stream) {
    if (++g_installReads == 3) g_installEngine->cancelState = kCancelRequested;
    return StandardCopyStreamOps().read(buffer, bytes, stream);
}

}  // namespace

TEST_F(InstallTest, ACancelledCopyRemovesOnlyWhatItWrote) {
    ASSERT_FALSE(UpdateOnlyNames().empty());
    const std::string updateOnly = UpdateOnlyNames().back();
    MakeFolder(base_);
    MakeFolder(MakerFolderIn(base_));
    MakeFolder(target_);
    // An earlier copy: one file the copy writes over before the abort, the
    // next one (read-only), two it never reaches, a name only the update
    // list has, and the player's.
    const std::string next = g_installList[3];
    // Every file here must come through as it is: next keeps its read-only mark, and the
    // update-only name and the player's save file are not on the install list at all.
    const std::vector<std::string> untouched = {next, g_installList[kTuneEntry],
                                                g_installList[kReadmeEntry], updateOnly,
                                                "savedata.dat"};
    MakeFile(Target(g_installList[kPictEntry]), 10, 90);
    for (const std::string& name : untouched) MakeFile(Target(name), 10, 91);
    SetFileAttributesA(Target(next).c_str(), FILE_ATTRIBUTE_READONLY);
    // The folder as it was, less the one earlier file the copy overwrote. The executable, which
    // the copy also wrote, was never in it, so its removal is expected too.
    FolderFiles expected = ReadFolderFiles(target_);
    expected.erase(g_installList[kPictEntry]);
    g_installReads = 0;
    g_installEngine = &engine_;
    // Every source file is one block: the abort comes while the third is
    // read, its last block, and the copy stops before it touches the fourth.
    SeamGuard seams;
    g_copyStreamOps = {AbortOnThirdRead, StandardCopyStreamOps().write,
                       StandardCopyStreamOps().copyWhole};
    MessageBoxCatcher catcher;
    EXPECT_FALSE(engine_.RunInstall());
    EXPECT_TRUE(catcher.Boxes().empty());
    EXPECT_TRUE(ReadFolderFiles(target_) == expected) << "a file the copy did not write was removed, "
                                                         "or one it wrote was left";
    EXPECT_NE(GetFileAttributesA(Target(next).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesA(Target(next).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(FileExists(target_));
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
    EXPECT_FALSE(FileExists(group_));
    EXPECT_EQ(engine_.installed, 0);
}

// The subfolder is made by the install. The first row leaves a file of the player's in it, and the
// subfolder must stay. That file is deleted at the end of the row, so in the second row the
// subfolder holds only the entry and must go with it.
TEST_F(InstallTest, AnEntrysSubfolderIsMadeAndGoesWhenEmpty) {
    ASSERT_FALSE(SubfolderEntries().empty()) << "no entry of the install list lies in a subfolder";
    const std::string entry = SubfolderEntries().front();
    const std::string subfolder = SubfolderOf(entry);
    MakeFolder(base_);
    MakeFolder(source_ + "\\" + subfolder);
    MakeFile(source_ + "\\" + entry, 3000, 41);
    {
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine_.RunInstall());
    }
    EXPECT_EQ(ReadBytes(Target(entry)), ReadBytes(source_ + "\\" + entry));
    const std::string mine = Target(subfolder) + "\\mine.mpg";
    for (bool playerFile : {true, false}) {
        SCOPED_TRACE(playerFile ? "a file of the player's in it" : "only the title's files in it");
        MakeFile(Target(entry), 10);
        if (playerFile) MakeFile(mine, 10);
        engine_.DeleteListedFiles(target_.c_str());
        EXPECT_FALSE(FileExists(Target(entry)));
        EXPECT_EQ(FileExists(Target(subfolder)), playerFile);
        DeleteFileA(mine.c_str());
    }
}

namespace {

// An installed title: files in the target, the record and the group.
class UninstallTest : public InstallTest {
protected:
    // A complete install, then a file the title never listed and a read-only readme. The uninstall
    // must leave the first and take the second.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InstallTest::SetUp());
        MakeFolder(base_);
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine_.RunInstall());
        MakeFile(Target("savedata.dat"), 10);
        SetFileAttributesA(Target(g_installList[kReadmeEntry]).c_str(), FILE_ATTRIBUTE_READONLY);
    }
};

}  // namespace

// Declining the question leaves the files, record, shortcuts and installed flag as the install
// left them.
TEST_F(UninstallTest, DeclinedChangesNothing) {
    MessageBoxCatcher catcher(IDNO);
    EXPECT_FALSE(engine_.RunUninstall());
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].caption, "確認");
    EXPECT_EQ(catcher.Boxes()[0].text, kUninstallQuestion);
    EXPECT_TRUE(catcher.Boxes()[0].questionIcon);
    EXPECT_TRUE(FileExists(Target(g_installList[kPictEntry])));
    EXPECT_TRUE(RecordKeyExists(g_profileKeyPath));
    EXPECT_TRUE(FileExists(group_ + "\\README.lnk"));
    EXPECT_EQ(engine_.installed, 1);
}

// A second group under the maker keeps the maker folder. The target folder stays because it still
// holds the player's save file.
TEST_F(UninstallTest, RemovesFilesGroupAndRecord) {
    MakeFolder(makerGroup_ + "\\Another Title");
    MessageBoxCatcher catcher(IDYES);
    EXPECT_TRUE(engine_.RunUninstall());
    ASSERT_EQ(catcher.Boxes().size(), 2u);
    EXPECT_EQ(catcher.Boxes()[1].caption, "終了");
    EXPECT_EQ(catcher.Boxes()[1].text, "アンインストールが完了しました。");
    EXPECT_TRUE(catcher.Boxes()[1].warningIcon);
    for (int k = 0; k < kSourceEntries; ++k) EXPECT_FALSE(FileExists(Target(g_installList[k]))) << k;
    EXPECT_TRUE(FileExists(Target("savedata.dat")));
    EXPECT_TRUE(FileExists(target_));
    EXPECT_FALSE(FileExists(group_));
    EXPECT_TRUE(FileExists(makerGroup_));  // holds another group
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
    EXPECT_TRUE(RecordKeyExists(MakerKeyPath()));
    EXPECT_EQ(engine_.installed, 0);
    EXPECT_EQ(std::string(engine_.shellFolder), CommonProgramsFolder());
}

// With nothing else under the maker's folder, the uninstall takes that folder along with the
// title's group.
TEST_F(UninstallTest, AnEmptyMakerFolderGoesWithTheGroup) {
    MessageBoxCatcher catcher(IDYES);
    EXPECT_TRUE(engine_.RunUninstall());
    EXPECT_FALSE(FileExists(makerGroup_));
}

TEST_F(UninstallTest, AFileTheRunningTitleHoldsLeavesItUndoneToBeDoneAgain) {
    // Held: an archive of the install list, and one that only an update
    // brought (the update list's own).
    ASSERT_FALSE(UpdateOnlyNames().empty());
    const std::string updateOnly = UpdateOnlyNames().front();
    // On the second row installed is already 0 from the first row's completed uninstall, so the
    // title is installed once more.
    for (const std::string& name : {std::string(g_installList[kPictEntry]), updateOnly}) {
        SCOPED_TRACE(name + " held");
        if (engine_.installed == 0) {
            // The uninstall looked for the title's files again, where this
            // test's source is not: it is named once more.
            strcpy(engine_.sourceDir, source_.c_str());
            MessageBoxCatcher catcher(IDYES);
            ASSERT_TRUE(engine_.RunInstall());
        }
        // Made each row, so the uninstall also has to take a file that only the update list names.
        MakeFile(Target(updateOnly), 20, 5);
        const std::string held = Target(name);
        {
            // The title holds the file open, sharing reads and writes but
            // not its deletion.
            HeldFile title(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
            MessageBoxCatcher catcher(IDYES);
            EXPECT_FALSE(engine_.RunUninstall());
            ASSERT_EQ(catcher.Boxes().size(), 2u);
            const BoxInfo& box = catcher.Boxes()[1];
            EXPECT_EQ(box.caption, "確認");
            EXPECT_EQ(box.text, "アンインストールが正常に行われませんでした。\n"
                                "もう一度ご確認の上、アンインストールを行ってください。");
            EXPECT_TRUE(box.warningIcon);
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
        }
        // The failed run leaves the held file, record, shortcut and installed flag for a later
        // run, but removes the other files it could reach.
        EXPECT_TRUE(FileExists(held));
        EXPECT_FALSE(FileExists(Target(g_profileExecutable)));  // what could go is gone
        EXPECT_TRUE(RecordKeyExists(g_profileKeyPath));
        EXPECT_TRUE(FileExists(group_ + "\\README.lnk"));
        EXPECT_EQ(engine_.installed, 1);

        MessageBoxCatcher catcher(IDYES);  // the title has ended: again
        EXPECT_TRUE(engine_.RunUninstall());
        ASSERT_EQ(catcher.Boxes().size(), 2u);
        EXPECT_EQ(catcher.Boxes()[1].text, "アンインストールが完了しました。");
        EXPECT_FALSE(FileExists(held));
        EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
        EXPECT_FALSE(FileExists(group_));
        EXPECT_EQ(engine_.installed, 0);
    }
}

// The files are gone after the first row and are not put back; only the record and the installed
// flag are restored. The second row therefore shows that the record key alone decides the result.
TEST_F(UninstallTest, TheRecordKeyDecidesBetweenDoneAndToBeDoneAgain) {
    const std::string undone =
        "アンインストールが正常に行われませんでした。\nもう一度ご確認の上、アンインストールを行ってください。";
    struct Case { const char* what; std::function<void()> arrange; bool completes; };
    const Case cases[] = {
        // Another program removed it: nothing is left to undo.
        {"a record key already gone", [&] { ASSERT_TRUE(engine_.DeleteRecordKey(g_profileKeyPath)); },
         true},
        // A key with a key below it cannot be deleted: it still says the
        // title is installed.
        {"a record key that cannot be deleted",
         [] {
             HKEY below;
             ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                       (std::string(g_profileKeyPath) + "\\Options").c_str(), 0,
                                       nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
                       ERROR_SUCCESS);
             RegCloseKey(below);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ASSERT inside a lambda only returns from the lambda; ASSERT_NO_FATAL_FAILURE makes
        // such a failure stop the row as well.
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        MessageBoxCatcher catcher(IDYES);
        EXPECT_EQ(engine_.RunUninstall(), c.completes);
        ASSERT_EQ(catcher.Boxes().size(), 2u);
        EXPECT_EQ(catcher.Boxes()[1].text, c.completes ? "アンインストールが完了しました。" : undone);
        EXPECT_FALSE(FileExists(Target(g_installList[kPictEntry])));
        EXPECT_FALSE(FileExists(group_ + "\\README.lnk"));
        EXPECT_EQ(engine_.installed, c.completes ? 0 : 1);
        EXPECT_EQ(RecordKeyExists(g_profileKeyPath), !c.completes);
        // Set up as installed again for the next row.
        ASSERT_TRUE(engine_.WriteInstallRecord());
        engine_.installed = 1;
    }
}

namespace {

// A read that stops after 100 bytes without reaching the end of the file,
// as on a scratched disc.
size_t ReadStoppingEarly(void* buffer, size_t bytes, FILE* stream) {
    return StandardCopyStreamOps().read(buffer, bytes < 100 ? bytes : 100, stream);
}
// Paired with ReadStoppingEarly in one row, so the whole-file copy fails and the block reads never
// reach the end either.
BOOL WholeCopyFailing(const wchar_t*, const wchar_t*) { return FALSE; }

// One fault of the install: what the row arranges, a file another program
// holds open while it runs, whether the install must complete, what the
// install folder must hold afterwards, and which of its files must then be
// read-only (an earlier copy's that the install did not write). line is
// the row's own, reported with its failures.
struct InstallFault {
    int line;
    const char* what;
    std::function<void()> arrange;
    std::string held;
    DWORD heldSharing;
    bool completes;
    std::function<FolderFiles()> target;
    // Empty by default, so only the row that keeps an earlier read-only file names one.
    std::vector<std::string> readOnly = {};
};

// Every folder below a folder, by its path relative to it.
std::set<std::string> FoldersBelow(const std::string& folder, const std::string& prefix = "") {
    std::set<std::string> folders;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return folders;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            continue;
        }
        folders.insert(prefix + name);
        for (const std::string& below : FoldersBelow(folder + "\\" + name, prefix + name + "\\")) {
            folders.insert(below);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return folders;
}

// The drive filler and the unsearchable folder are members so that they outlive the row's arrange
// call. Judge ends each at a set point, and Reset ends any left over.
class InstallFaultTest : public InstallTest {
protected:
    std::unique_ptr<FilledSmallDrive> full_;
    std::unique_ptr<UnsearchableFolder> closed_;

    // Each row starts from the same state: nothing installed, no maker group or record, a source
    // rebuilt as SetUp made it, every entry selected, and 1 MB required.
    void Reset() {
        full_.reset();
        closed_.reset();
        RemoveTree(base_);
        RemoveTree(makerGroup_);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
        RemoveTree(source_);
        MakeFolder(source_);
        for (int k = 0; k < kSourceEntries; ++k) MakeFile(source_ + "\\" + g_installList[k], 1000 + k, k);
        strcpy(engine_.installBase, base_.c_str());
        strcpy(engine_.sourceDir, source_.c_str());
        engine_.installed = 0;
        for (unsigned char& entry : engine_.selected) entry = 1;
        engine_.SetCopyRange(2, 0, 9999);
        engine_.SetRequiredMegabytes(1);
        MakeFolder(base_);
    }
    // Reports the row's line with a failure, and its own words.
    void Judge(const InstallFault& row) {
        ::testing::ScopedTrace trace(__FILE__, row.line, row.what);
        Reset();
        SeamGuard seams;  // what the row sets, for this row only
        row.arrange();
        // The source and the expected target are both taken after arrange and before the install,
        // so they describe the row's own starting state.
        const FolderFiles sources = ReadFolderFiles(engine_.sourceDir);
        const FolderFiles expected = row.target();
        // The folders the install folder must hold afterwards: those that
        // were there, and those that hold a file it must hold.
        std::set<std::string> expectedFolders = FoldersBelow(target_);
        // Every prefix up to a backslash becomes a folder. For "m\n\f.mpg" the separators at
        // positions 1 and 3 add "m" and "m\n".
        for (const auto& file : expected) {
            for (size_t at = file.first.find('\\'); at != std::string::npos;
                 at = file.first.find('\\', at + 1)) {
                expectedFolders.insert(file.first.substr(0, at));
            }
        }
        {
            // The held file and the box catcher live only in this block, so both are gone before
            // the folders are read.
            std::unique_ptr<HeldFile> held;
            if (!row.held.empty()) held.reset(new HeldFile(row.held, GENERIC_READ, row.heldSharing));
            MessageBoxCatcher catcher(IDYES);
            const bool completed = engine_.RunInstall();
            EXPECT_EQ(completed, row.completes);
            // The finished text must be the last box, and it must appear exactly when the install
            // reports completion.
            const bool finishedBox = !catcher.Boxes().empty() &&
                                     catcher.Boxes().back().text == "インストールが完了しました。";
            EXPECT_EQ(finishedBox, row.completes);
        }
        full_.reset();
        EXPECT_EQ(RecordKeyExists(g_profileKeyPath), row.completes);
        EXPECT_EQ(engine_.installed, row.completes ? 1 : 0);
        // The source is never harmed, and the install folder holds exactly
        // what the row expects.
        EXPECT_TRUE(ReadFolderFiles(engine_.sourceDir) == sources) << "the source changed";
        const FolderFiles after = ReadFolderFiles(engine_.installDir);
        // The names are compared on their own first, so an extra or missing file shows up by name
        // before any bytes are compared.
        std::vector<std::string> names, expectedNames;
        for (const auto& file : after) names.push_back(file.first);
        for (const auto& file : expected) expectedNames.push_back(file.first);
        EXPECT_EQ(names, expectedNames);
        for (const auto& file : expected) {
            EXPECT_TRUE(after.count(file.first) && after.at(file.first) == file.second)
                << file.first << " does not hold the bytes it should";
            const DWORD attributes = GetFileAttributesA(Target(file.first).c_str());
            const bool readOnly = std::find(row.readOnly.begin(), row.readOnly.end(), file.first) !=
                                  row.readOnly.end();
            EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, readOnly)
                << file.first << (readOnly ? " lost its read-only mark" : " is read-only");
        }
        // A folder the install made for a file it then took away goes too.
        EXPECT_EQ(FoldersBelow(engine_.installDir), expectedFolders);
        closed_.reset();
    }
};

// A folder made below parent whose path is exactly length bytes long.
std::string FolderOfLength(const std::string& parent, size_t length) {
    const std::string folder = parent + "\\" + std::string(length - parent.size() - 1, 'd');
    MakeFolder(folder);
    return folder;
}

}  // namespace

TEST_F(InstallFaultTest, EndsCompleteOnlyWithEveryFileInPlace) {
    size_t longestName = 0;
    for (size_t k = 0; g_installList[k] != nullptr; ++k) {
        longestName = std::max(longestName, strlen(g_installList[k]));
    }
    // The last row depends on a listed name longer than the executable's, which fits when the
    // others do not.
    ASSERT_GT(longestName, strlen(g_profileExecutable))
        << "no name of the install list is longer than the executable's";
    auto allSources = [this] { return ReadFolderFiles(source_); };
    auto nothing = [] { return FolderFiles(); };
    const std::string talk = g_installList[kTalkEntry];
    const std::string oldTalk = PatternBytes(500, 77);
    ASSERT_FALSE(SubfolderEntries().empty()) << "no entry of the install list lies in a subfolder";
    const std::string firstMovie = SubfolderEntries().front();
    const std::string lastMovie = SubfolderEntries().back();
    // The target is filled with files of 2000 + k bytes and made the source as well, so the
    // expected result is the folder exactly as it stands.
    auto sameFolder = [this] {
        MakeFolder(MakerFolderIn(base_));
        MakeFolder(target_);
        for (int k = 0; k < kSourceEntries; ++k) MakeFile(Target(g_installList[k]), 2000 + k, 50 + k);
        strcpy(engine_.sourceDir, target_.c_str());
    };
    const InstallFault rows[] = {
        {__LINE__, "every file readable", [] {}, "", 0, true, allSources},
        {__LINE__, "an earlier copy in the install folder held open without sharing",
         [&] {
             MakeFolder(MakerFolderIn(base_));
             MakeFolder(target_);
             MakeFile(Target(talk), 500, 77);
         },
         Target(talk), 0, false,
         // Everything listed goes again; the held copy cannot be touched.
         [&] { return FolderFiles{{talk, std::vector<char>(oldTalk.begin(), oldTalk.end())}}; }},
        {__LINE__, "a source file held open without sharing", [] {}, source_ + "\\" + talk, 0, false,
         nothing},
        {__LINE__, "a source file another program reads", [] {}, source_ + "\\" + talk, FILE_SHARE_READ,
         true, allSources},
        {__LINE__, "a source that cannot be read to its end",
         [] {
             g_copyStreamOps = {ReadStoppingEarly, StandardCopyStreamOps().write,
                                WholeCopyFailing};
         },
         "", 0, false, nothing},
        {__LINE__, "movies in a subfolder of the source",
         [&] {
             MakeFolder(source_ + "\\" + SubfolderOf(firstMovie));
             MakeFolder(source_ + "\\" + SubfolderOf(lastMovie));
             MakeFile(source_ + "\\" + firstMovie, 3000, 41);
             MakeFile(source_ + "\\" + lastMovie, 2000, 42);
         },
         "", 0, true, allSources},
        {__LINE__, "installing into the folder the files come from", sameFolder, "", 0, true,
         [&] { return ReadFolderFiles(target_); }},
        {__LINE__, "an earlier copy marked read-only",
         [&] {
             MakeFolder(MakerFolderIn(base_));
             MakeFolder(target_);
             const std::string readme = Target(g_installList[kReadmeEntry]);
             MakeFile(readme, 300, 66);
             SetFileAttributesA(readme.c_str(), FILE_ATTRIBUTE_READONLY);
         },
         "", 0, true, allSources},
        {__LINE__, "an earlier copy, CG unticked, a source file held open without sharing",
         [&] {
             MakeFolder(MakerFolderIn(base_));
             MakeFolder(target_);
             for (int k = 0; k < kSourceEntries; ++k) MakeFile(Target(g_installList[k]), 500 + k, 60 + k);
             for (const std::string& name : UpdateOnlyNames()) MakeFile(Target(name), 20, 70);
             for (const std::string& name : NamesInBothLists()) MakeFile(Target(name), 30, 71);
             // With CG unticked, the earlier copy of that entry is not part of this install. The
             // copy stops at the held source file, and the clean-up takes back only the executable
             // it had written over.
             engine_.selected[kPictEntry] = 0;
         },
         source_ + "\\" + talk, 0, false,
         // Only the executable, copied before the held file, was written.
         [&] {
             FolderFiles earlier = ReadFolderFiles(target_);
             earlier.erase(g_profileExecutable);
             return earlier;
         }},
        {__LINE__, "an earlier copy's read-only file whose source cannot be opened",
         [&] {
             MakeFolder(MakerFolderIn(base_));
             MakeFolder(target_);
             MakeFile(Target(talk), 500, 77);
             SetFileAttributesA(Target(talk).c_str(), FILE_ATTRIBUTE_READONLY);
         },
         source_ + "\\" + talk, 0, false,
         // Not written, so kept as it was, mark and all.
         [&] { return FolderFiles{{talk, std::vector<char>(oldTalk.begin(), oldTalk.end())}}; },
         {talk}},
        {__LINE__, "a movie on the disc in a folder that may not be read",
         [&] {
             MakeFolder(source_ + "\\" + SubfolderOf(firstMovie));
             MakeFile(source_ + "\\" + firstMovie, 3000, 41);
             // Made unsearchable only after its file is in place; Judge ends this at its close.
             closed_.reset(new UnsearchableFolder(source_ + "\\" + SubfolderOf(firstMovie)));
         },
         "", 0, false, nothing},
        {__LINE__, "a source whose deepest entries cannot be named within a path",
         [&] {
             // The executable's path fits in 259 bytes; a longer name's does not.
             const std::string deep =
                 FolderOfLength(source_, 259 - 1 - strlen(g_profileExecutable));
             // The deep folder plus a separator plus the executable's name comes to 259 bytes. For
             // an 8-byte name, for instance, the folder is 250 bytes long and 250 + 1 + 8 = 259.
             for (int k = 0; k < kSourceEntries; ++k) {
                 MakeFile(deep + "\\" + g_installList[k], 1000 + k, k);
             }
             strcpy(engine_.sourceDir, deep.c_str());
         },
         "", 0, false, nothing},
    };
    // Judge resets the shared state before each row, so the rows do not depend on one another's
    // order.
    for (const InstallFault& row : rows) Judge(row);
}

TEST_F(InstallFaultTest, AFullDriveFailsTheInstallAndLeavesNothing) {
    NEED_SMALL_DRIVE();
    const std::string base = std::string(kSmallDriveRoot) + "kit-install-test";
    const InstallFault row = {
        __LINE__, "the install folder's drive fills up",
        [&] {
            // With nothing required, the space check passes and the failure comes from the copy
            // itself. The filler's argument is the space left free, as in
            // TheSpaceCheckComparesWholeMegabytes: 100000 bytes here, less than the 400000-byte
            // archive.
            MakeFile(source_ + "\\" + g_installList[kPictEntry], 400000, 9);
            strcpy(engine_.installBase, base.c_str());
            engine_.SetRequiredMegabytes(0);
            MakeFolder(base);
            full_.reset(new FilledSmallDrive(100000));
        },
        "", 0, false, [] { return FolderFiles(); }};
    Judge(row);
    RemoveTree(base);
}

// Each file is copied onto itself, so the engine has to see that it wrote nothing new into the
// target.
TEST_F(InstallTest, FilesCopiedOntoThemselvesAreNotTakenForWritten) {
    MakeFolder(base_);
    MakeFolder(MakerFolderIn(base_));
    MakeFolder(target_);
    for (int k = 0; k < kSourceEntries; ++k) MakeFile(Target(g_installList[k]), 100 + k, k);
    const FolderFiles before = ReadFolderFiles(target_);
    // The install folder is the source folder, spelled another way:
    // base\MAKER\..\Maker\Folder.
    const std::string otherSpelling =
        InstallFolderIn(base_ + "\\" + OtherLetterCase(g_profileMaker) + "\\..");
    strcpy(engine_.sourceDir, otherSpelling.c_str());
    {
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine_.RunInstall());
    }
    // Had the install failed after all, its clean-up would take nothing:
    // this run wrote no file there.
    engine_.RemoveFailedInstall();
    EXPECT_TRUE(ReadFolderFiles(target_) == before);
}

TEST_F(InstallTest, AnInstallAfterAnUninstallTakesTheDiscInTheDrive) {
    // The volume labels let the engine recognise the emulated disc, whose executable is 1234
    // bytes, against 1000 on the scratch source.
    engine_.volumeLabels = engine_.CopyList(engine_.volumeLabels, g_volumeLabelList);
    EmulatedDrive disc('e', DRIVE_CDROM, g_volumeLabelList[0]);
    disc.AddFile(InTitleFolder(g_profileExecutable), 1234);
    // In both rows the uninstall leaves sourceDir on the disc, even when the recorded source
    // folder is still there, and the next install then copies from the disc.
    for (bool earlierSourceThere : {false, true}) {
        SCOPED_TRACE(earlierSourceThere ? "the record's source still there" : "the record's source gone");
        MakeFolder(source_);
        MakeFile(source_ + "\\" + g_profileExecutable, 1000, 7);
        strcpy(engine_.sourceDir, source_.c_str());
        MakeFolder(base_);
        {
            MessageBoxCatcher catcher(IDYES);
            ASSERT_TRUE(engine_.RunInstall());
        }
        ASSERT_EQ(RecordText("CD"), source_);
        if (!earlierSourceThere) RemoveTree(source_);
        {
            MessageBoxCatcher catcher(IDYES);
            ASSERT_TRUE(engine_.RunUninstall());
        }
        EXPECT_EQ(std::string(engine_.sourceDir), TitleFolderIn("e:"));
        {
            MessageBoxCatcher catcher(IDYES);
            ASSERT_TRUE(engine_.RunInstall());
        }
        EXPECT_EQ(FileBytes(Target(g_profileExecutable)), 1234) << "not installed from the disc";
        EXPECT_EQ(RecordText("CD"), TitleFolderIn("e:"));
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine_.RunUninstall());
    }
}

namespace {

// Stands in for the short-name lookup and fails it, as on a volume without short names.
DWORD WINAPI NoShortNames(const wchar_t*, wchar_t*, DWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

}  // namespace

// A record written on a Windows of another code page: "Zoë" in the folder's
// name, read on code page 932, which has no ë. A folder "Zoe" beside it
// holds another installation's files.
TEST_F(InstallTest, ARecordFromAnotherCodePageUninstallsOnlyWhatItNames) {
    enum class Naming { kShortName, kNoShortName, kGoneNoShortName };
    struct Case {
        int line;
        const char* what;
        Naming naming;
    };
    const Case cases[] = {
        {__LINE__, "the folder by its short name", Naming::kShortName},
        {__LINE__, "no short names on its volume", Naming::kNoShortName},
        {__LINE__, "the folder gone, no short names", Naming::kGoneNoShortName},
    };
    const char* names[] = {g_profileExecutable, g_installList[kPictEntry],
                           g_installList[kReadmeEntry]};
    const std::string kUninstallFailedText =
        "アンインストールが正常に行われませんでした。\nもう一度ご確認の上、アンインストールを行ってください。";
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.what);
        ScratchDir scratch;
        // The folder the record would wrongly name if its ë were read as a plain e; its files hold
        // 50 bytes where the real folder's hold 60.
        const std::string lookAlike = scratch / "Zoe\\Orchidveil";
        MakeFolder(scratch / "Zoe");
        MakeFolder(lookAlike);
        for (const char* name : names) MakeFile(lookAlike + "\\" + name, 50, 5);
        std::wstring recorded;
        {
            // The folder's name can only be reached through its short name. The record is written
            // with the wide API, so it keeps the ë that code page 932 cannot hold.
            UnwritableNameFolder zoe(scratch.Path(), L"Zo\u00eb");
            MakeFolder(zoe.Short() + "\\Orchidveil");
            for (const char* name : names) MakeFile(zoe.Short() + "\\Orchidveil\\" + name, 60, 6);
            recorded = zoe.Wide() + L"\\Orchidveil";
            HKEY key;
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, g_profileKeyPath, 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
            RegSetValueExW(key, L"Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(recorded.c_str()),
                           static_cast<DWORD>((recorded.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
            PutRecordText("CD", source_);
            PutRecordNumber("InstType", 2);
            if (c.naming == Naming::kGoneNoShortName) RemoveTree(zoe.Short());

            SetupEngine engine;
            BuildEngine(&engine, TheTitle());
            {
                // The seam is replaced only while the record is read, so only that step decides
                // how the folder is named; the uninstall runs with the real lookup.
                SeamGuard seams;
                if (c.naming != Naming::kShortName) g_shortPathName = NoShortNames;
                ASSERT_TRUE(engine.ReadInstallRecord());
            }
            MessageBoxCatcher catcher(IDYES);
            const bool uninstalled = engine.RunUninstall();
            ASSERT_EQ(catcher.Boxes().size(), 2u);
            if (c.naming == Naming::kNoShortName) {
                // There, but not to be named: nothing is done, and it says so.
                EXPECT_FALSE(uninstalled);
                EXPECT_EQ(catcher.Boxes()[1].text, kUninstallFailedText);
                EXPECT_TRUE(RecordKeyExists(g_profileKeyPath));
                for (const char* name : names) {
                    EXPECT_EQ(FileBytes(zoe.Short() + "\\Orchidveil\\" + name), 60) << name;
                }
            } else {
                EXPECT_TRUE(uninstalled);
                EXPECT_EQ(catcher.Boxes()[1].text, "アンインストールが完了しました。");
                EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
                if (c.naming == Naming::kShortName) {
                    for (const char* name : names) {
                        EXPECT_FALSE(FileExists(zoe.Short() + "\\Orchidveil\\" + name)) << name;
                    }
                }
            }
        }
        // Never a file of the look-alike folder.
        for (const char* name : names) EXPECT_EQ(FileBytes(lookAlike + "\\" + name), 50) << name;
        // The scratch folder goes at the end of each row; the record goes here, so the next row
        // writes its own.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
    }
}
