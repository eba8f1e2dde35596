// The update procedure in-process: a real installation and a real update
// folder in a scratch folder, the engine's update run on them, judged by
// its boxes and by every installed file's bytes, time and marks. A run
// ended mid-way is a real process (update_crasher) ended at each step.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/seams.h"
#include "engine/setup_engine.h"
#include "engine/update_journal.h"
#include "tests/support/drives.h"
#include "tests/support/files.h"
#include "tests/support/seams.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

const std::string kUpdateFailedText =
    "アップデートが正常に行われませんでした。\nもう一度ご確認の上、アップデートを行ってください。";
const std::string kCompletedText = "アップデートが完了しました。";
const std::string kRepairedText =
    "前回のアップデートが途中で終了していたため、元の状態に戻しました。";
std::string BrokenText(const std::string& name) {
    return name + "\nが見つからないか、壊れています。\nダウンロードしたファイルをもう一度展開してください。";
}

// What a player's title shows of one file.
struct FileState {
    std::vector<char> bytes;
    uint64_t lastWrite;
    bool readOnly;
    bool operator==(const FileState& other) const {
        return bytes == other.bytes && lastWrite == other.lastWrite && readOnly == other.readOnly;
    }
};
using FolderState = std::map<std::string, FileState>;

FolderState ReadFolderState(const std::string& folder) {
    FolderState state;
    for (const auto& file : ReadFolderFiles(folder)) {
        const std::string path = folder + "\\" + file.first;
        const FILETIME written = LastWriteTime(path);
        state[file.first] = {file.second,
                             (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime,
                             (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0};
    }
    return state;
}

// Names the differences, so that a failing row says which file is wrong.
std::string Differences(const FolderState& expected, const FolderState& actual) {
    std::string out;
    for (const auto& file : expected) {
        auto found = actual.find(file.first);
        if (found == actual.end()) {
            out += file.first + " is missing; ";
        } else if (!(found->second == file.second)) {
            out += file.first + " differs; ";
        }
    }
    for (const auto& file : actual) {
        if (!expected.count(file.first)) out += file.first + " should not be there; ";
    }
    return out;
}

// The SHA-256 of a file as the platform's own hash computes it.
std::string PlatformSha256(const std::string& path) {
    const std::vector<char> bytes = ReadBytes(path);
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    unsigned char digest[32];
    DWORD digestBytes = sizeof digest;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
        !CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) ||
        !CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()), 0) ||
        !CryptGetHashParam(hash, HP_HASHVAL, digest, &digestBytes, 0)) {
        ADD_FAILURE() << "the platform's SHA-256 is not at hand";
    }
    if (hash != 0) CryptDestroyHash(hash);
    if (provider != 0) CryptReleaseContext(provider, 0);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

// One installed title and the update folder beside it, in a scratch folder
// of its own: four installed files (one read-only) and five replacements,
// the last of them new to the title.
struct UpdateScene {
    ScratchDir root;
    std::string installed = root / "installed";
    std::string updates = TitleFolderIn(root.Path());
    std::string exe = g_profileExecutable;
    std::string pict = g_installList[kPictEntry];
    std::string talk = g_installList[kTalkEntry];
    std::string both = NamesInBothLists().at(0);
    std::string added = UpdateOnlyNames().at(0);
    SetupEngine engine;
    FolderState before;

    UpdateScene() {
        const char* installNames[] = {exe.c_str(), pict.c_str(), talk.c_str(), both.c_str(), nullptr};
        const char* updateNames[] = {both.c_str(), added.c_str(), nullptr};
        engine.installFiles = engine.CopyList(engine.installFiles, installNames);
        engine.updateFiles = engine.CopyList(engine.updateFiles, updateNames);
        strcpy(engine.sourceFolder, g_profileFolder);
        strcpy(engine.installDir, installed.c_str());
        strcpy(engine.sourceDir, root.Path().c_str());
        MakeFolder(installed);
        MakeFolder(updates);
        unsigned seed = 10;
        for (const auto& file : {std::make_pair(exe, 4000), std::make_pair(pict, 100000),
                                 std::make_pair(talk, 70000), std::make_pair(both, 30000)}) {
            MakeFile(installed + "\\" + file.first, file.second, ++seed);
            SetLastWriteTime(installed + "\\" + file.first, FileTimeFromUnix(1000000000 + seed));
        }
        SetFileAttributesA((installed + "\\" + talk).c_str(), FILE_ATTRIBUTE_READONLY);
        for (const auto& file : {std::make_pair(exe, 5000), std::make_pair(pict, 150000),
                                 std::make_pair(talk, 66000), std::make_pair(both, 40000),
                                 std::make_pair(added, 10)}) {
            Replace(file.first, file.second, ++seed);
        }
        before = ReadFolderState(installed);
    }
    ~UpdateScene() { SetFileAttributesA((installed + "\\" + talk).c_str(), FILE_ATTRIBUTE_NORMAL); }

    void Replace(const std::string& name, size_t bytes, unsigned seed) {
        MakeFile(updates + "\\" + name, bytes, seed);
        SetAccessAndWriteTimes(updates + "\\" + name, FileTimeFromUnix(2100000000 + seed),
                               FileTimeFromUnix(1500000000 + seed));
    }

    // The title as a complete update leaves it.
    FolderState Updated() const {
        FolderState state = ReadFolderState(updates);
        for (auto& file : state) file.second.readOnly = false;
        return state;
    }

    // The package list a release would carry for the update folder.
    std::string PackageText() const {
        std::string text;
        for (const std::string& name : {exe, pict, talk, both, added}) {
            const std::string path = updates + "\\" + name;
            text += PlatformSha256(path) + " " + std::to_string(FileBytes(path)) + " " + name + "\n";
        }
        return text;
    }

    void ExpectOld(int line, const char* why) const {
        ::testing::ScopedTrace trace(__FILE__, line, why);
        const FolderState now = ReadFolderState(installed);
        EXPECT_TRUE(now == before) << Differences(before, now);
    }
    void ExpectNew(int line, const char* why) const {
        ::testing::ScopedTrace trace(__FILE__, line, why);
        const FolderState now = ReadFolderState(installed);
        const FolderState updated = Updated();
        EXPECT_TRUE(now == updated) << Differences(updated, now);
    }
};

void ExpectOneBox(int line, const MessageBoxCatcher& catcher, const std::string& caption,
                  const std::string& text) {
    ::testing::ScopedTrace trace(__FILE__, line, "the box");
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].caption, caption);
    EXPECT_EQ(catcher.Boxes()[0].text, text);
    EXPECT_EQ(catcher.Boxes()[0].owner, nullptr);
    EXPECT_TRUE(catcher.Boxes()[0].warningIcon);
}

// The completion box and every file new, or the failure box and every
// file as it was.
void ExpectCompletedOrAsItWas(int line, const UpdateScene& scene, const MessageBoxCatcher& catcher,
                              bool completes, const char* what) {
    ::testing::ScopedTrace trace(__FILE__, line, what);
    if (completes) {
        ExpectOneBox(__LINE__, catcher, "終了", kCompletedText);
        scene.ExpectNew(__LINE__, "completed");
    } else {
        ExpectOneBox(__LINE__, catcher, "確認", kUpdateFailedText);
        scene.ExpectOld(__LINE__, "undone");
    }
}

int g_stepsSeen = 0;
int g_failAt = 0;
bool CountSteps(int step) {
    g_stepsSeen = step;
    return true;
}
bool FailAt(int step) { return step != g_failAt; }

// The number of steps a whole update of the scene takes, and the step that
// commits it (the journal's "committed"): one journal, five drafts, the
// journal again, four old copies out and five new ones in, then the commit.
constexpr int kCommitStep = 1 + 5 + 1 + 4 + 5 + 1;
// Then four kept copies deleted and the journal removed.
constexpr int kLastStep = kCommitStep + 4 + 1;

}  // namespace

TEST(RunUpdate, BringsEveryReplacementWithItsTimeAndLeavesNothingElse) {
    UpdateScene scene;
    MessageBoxCatcher catcher;
    {
        SeamGuard seams;
        g_updateStepHook = CountSteps;
        scene.engine.UpdateFromSourceDir();
    }
    ExpectOneBox(__LINE__, catcher, "終了", kCompletedText);
    scene.ExpectNew(__LINE__, "after a complete update");
    EXPECT_EQ(g_stepsSeen, kLastStep);
}

TEST(RunUpdate, WithoutAnUpdateFolderChangesNothingAndSaysItDidNotComplete) {
    ASSERT_FALSE(FileExists(TitleFolderIn(ProgramFolder())));
    UpdateScene scene;
    MessageBoxCatcher catcher;
    scene.engine.RunUpdate();  // from the tests' own folder, which has none
    ExpectOneBox(__LINE__, catcher, "確認", kUpdateFailedText);
    EXPECT_EQ(std::string(scene.engine.sourceDir), ProgramFolder());
    scene.ExpectOld(__LINE__, "no update folder");
}

TEST(RunUpdate, EmptyListsUpdateNothing) {
    SetupEngine engine;
    const char* none[] = {nullptr};
    engine.installFiles = engine.CopyList(engine.installFiles, none);
    engine.updateFiles = engine.CopyList(engine.updateFiles, none);
    MessageBoxCatcher catcher;
    engine.RunUpdate();
    ExpectOneBox(__LINE__, catcher, "確認", kUpdateFailedText);
}

TEST(RunUpdate, AFailureAtAnyStepLeavesEveryFileAsItWas) {
    for (int step = 1; step <= kLastStep; ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + " fails");
        UpdateScene scene;
        MessageBoxCatcher catcher;
        g_failAt = step;
        {
            SeamGuard seams;
            g_updateStepHook = FailAt;
            scene.engine.UpdateFromSourceDir();
        }
        if (step <= kCommitStep) {
            ExpectOneBox(__LINE__, catcher, "確認", kUpdateFailedText);
            scene.ExpectOld(__LINE__, "undone");
        } else {
            // Past the commit only old copies are deleted: done all the same.
            ExpectOneBox(__LINE__, catcher, "終了", kCompletedText);
            scene.ExpectNew(__LINE__, "committed");
        }
    }
}

TEST(RunUpdate, ARunEndedAtAnyStepIsPutRightAtTheNextStart) {
    const std::string crasher = BesideThisProgram("update_crasher.exe");
    ASSERT_TRUE(FileExists(crasher));
    for (int step = 1; step <= kLastStep; ++step) {
        SCOPED_TRACE("ended after step " + std::to_string(step));
        UpdateScene scene;
        SetEnvironmentVariableA("KIT_CRASH_AT", std::to_string(step).c_str());
        SetEnvironmentVariableA("KIT_CRASH_INSTALL", scene.installed.c_str());
        SetEnvironmentVariableA("KIT_CRASH_SOURCE", scene.root.Path().c_str());
        {
            RunningProgram ended(crasher, scene.root.Path());
            ASSERT_EQ(ended.WaitForExit(), 99u) << ended.Describe();
        }
        {
            MessageBoxCatcher catcher;
            EXPECT_TRUE(scene.engine.RepairInterruptedUpdate());
            if (step < kCommitStep) {
                ExpectOneBox(__LINE__, catcher, "確認", kRepairedText);
                scene.ExpectOld(__LINE__, "put back");
            } else {
                EXPECT_TRUE(catcher.Boxes().empty());
                scene.ExpectNew(__LINE__, "finished");
            }
        }
        // A second start finds nothing left to do.
        const FolderState repaired = ReadFolderState(scene.installed);
        MessageBoxCatcher again;
        EXPECT_TRUE(scene.engine.RepairInterruptedUpdate());
        EXPECT_TRUE(again.Boxes().empty());
        EXPECT_TRUE(ReadFolderState(scene.installed) == repaired);
    }
    SetEnvironmentVariableA("KIT_CRASH_AT", nullptr);
}

TEST(RepairInterruptedUpdate, TouchesNothingTheTitlesListsDoNotName) {
    UpdateScene scene;
    MakeFile(scene.root / "victim.pac", 100, 7);
    MakeFile(scene.installed + "\\" + scene.pict + kKeptSuffix, 100, 8);
    // A journal changed by someone: a name that climbs out of the folder.
    const std::string journal = "kit update journal 1\r\nphase swapping\r\nfile 1 " + scene.pict +
                                "\r\nfile 0 ..\\victim.pac\r\nend\r\n";
    const std::string path = scene.installed + "\\" + kJournalName;
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(journal.data(), 1, journal.size(), file);
    fclose(file);
    const FolderState before = ReadFolderState(scene.installed);

    MessageBoxCatcher catcher;
    EXPECT_FALSE(scene.engine.RepairInterruptedUpdate());
    ExpectOneBox(__LINE__, catcher, "確認", kUpdateFailedText);
    EXPECT_TRUE(FileExists(scene.root / "victim.pac"));
    EXPECT_TRUE(ReadFolderState(scene.installed) == before);  // the journal stays, too
}

namespace {

// Faults that need the stream seam.
size_t ReadEndingEarly(void* buffer, size_t bytes, FILE* stream) {
    // The first block comes back half-read and the stream is not at its end.
    return StandardCopyStreamOps().read(buffer, bytes / 2, stream);
}
int g_writes = 0;
size_t WriteFailingOnTheThirdFile(const void* buffer, size_t bytes, FILE* stream) {
    // Each small file is one short write; the drive fills on the third.
    if (bytes < kCopyChunkBytes && ++g_writes >= 3) return 0;
    return StandardCopyStreamOps().write(buffer, bytes, stream);
}
BOOL WholeCopyFailing(const wchar_t*, const wchar_t*) { return FALSE; }

}  // namespace

TEST(RunUpdate, AReplacementThatCannotBeDraftedLeavesEveryFileAsItWas) {
    struct Case {
        int line;
        const char* what;
        CopyStreamOps ops;
        bool completes;
    };
    const CopyStreamOps standard = StandardCopyStreamOps();
    const Case cases[] = {
        {__LINE__, "a read error half-way, unreadable for the whole-file copy too",
         {ReadEndingEarly, standard.write, WholeCopyFailing}, false},
        {__LINE__, "the drive fills on the third file",
         {standard.read, WriteFailingOnTheThirdFile, WholeCopyFailing}, false},
        {__LINE__, "a read error half-way, the whole-file copy reads it",
         {ReadEndingEarly, standard.write, standard.copyWhole}, true},
    };
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.what);
        UpdateScene scene;
        MessageBoxCatcher catcher;
        g_writes = 0;
        {
            SeamGuard seams;
            g_copyStreamOps = c.ops;
            scene.engine.UpdateFromSourceDir();
        }
        ExpectCompletedOrAsItWas(__LINE__, scene, catcher, c.completes, c.what);
    }
}

TEST(RunUpdate, APackageNotAsItsListSaysIsRefusedWhole) {
    enum class Damage { kNone, kMissing, kCutShort, kByteChanged, kListUnreadable };
    struct Case {
        int line;
        const char* what;
        Damage damage;
    };
    const Case cases[] = {
        {__LINE__, "every file as listed", Damage::kNone},
        {__LINE__, "a listed file missing", Damage::kMissing},
        {__LINE__, "a listed file cut short", Damage::kCutShort},
        {__LINE__, "one byte changed, the size the same", Damage::kByteChanged},
        {__LINE__, "a list that cannot be read", Damage::kListUnreadable},
    };
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.what);
        UpdateScene scene;
        // A file the package does not list is never taken: left over from
        // something else in the same download folder.
        const std::string stray = UpdateOnlyNames().at(1);
        const char* updateNames[] = {scene.both.c_str(), scene.added.c_str(), stray.c_str(), nullptr};
        scene.engine.updateFiles = scene.engine.CopyList(scene.engine.updateFiles, updateNames);
        const std::string text = scene.PackageText();
        scene.Replace(stray, 20, 99);
        ASSERT_TRUE(scene.engine.packageList.Parse(text.data(), text.size()));
        // The damage is done to the talk archive, the third file drafted.
        const std::string talk = scene.updates + "\\" + scene.talk;
        std::vector<char> bytes = ReadBytes(talk);
        if (c.damage == Damage::kMissing) DeleteFileA(talk.c_str());
        if (c.damage == Damage::kCutShort) bytes.resize(bytes.size() - 1);
        if (c.damage == Damage::kByteChanged) bytes[bytes.size() / 2] ^= 0x20;
        if (c.damage == Damage::kCutShort || c.damage == Damage::kByteChanged) {
            FILE* file = fopen(talk.c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        if (c.damage == Damage::kListUnreadable) scene.engine.packageListUnreadable = true;

        MessageBoxCatcher catcher;
        scene.engine.UpdateFromSourceDir();
        if (c.damage == Damage::kNone) {
            ExpectOneBox(__LINE__, catcher, "終了", kCompletedText);
            FolderState updated = scene.Updated();
            updated.erase(stray);
            const FolderState now = ReadFolderState(scene.installed);
            EXPECT_TRUE(now == updated) << Differences(updated, now);
        } else if (c.damage == Damage::kListUnreadable) {
            ExpectOneBox(__LINE__, catcher, "確認", kUpdateFailedText);
            scene.ExpectOld(__LINE__, c.what);
        } else {
            ExpectOneBox(__LINE__, catcher, "確認",
                         BrokenText(std::string(g_profileFolder) + "\\" + scene.talk));
            scene.ExpectOld(__LINE__, c.what);
        }
    }
}

TEST(RunUpdate, ADriveWithoutRoomForTheDraftsIsRefusedBeforeAnythingIsWritten) {
    NEED_SMALL_DRIVE();
    UpdateScene scene;
    const std::string installed = std::string(kSmallDriveRoot) + "kit-update-room";
    RemoveTree(installed);
    MakeFolder(installed);
    for (const auto& file : scene.before) MakeFile(installed + "\\" + file.first, file.second.bytes.size());
    strcpy(scene.engine.installDir, installed.c_str());
    const FolderFiles before = ReadFolderFiles(installed);
    {
        // Room for the first drafts, not for all five.
        FilledSmallDrive full(200000);
        MessageBoxCatcher catcher;
        g_stepsSeen = 0;
        SeamGuard seams;
        g_updateStepHook = CountSteps;
        scene.engine.UpdateFromSourceDir();
        ExpectOneBox(__LINE__, catcher, "確認", kUpdateFailedText);
        EXPECT_EQ(g_stepsSeen, 0) << "the update wrote before it knew it had room";
        EXPECT_TRUE(ReadFolderFiles(installed) == before);
    }
    RemoveTree(installed);
}

namespace {

// A folder path of exactly length bytes: parent, a backslash and a name of
// one repeated letter.
std::string PathOfLength(const std::string& parent, size_t length, char letter) {
    return parent + "\\" + std::string(length - parent.size() - 1, letter);
}

}  // namespace

TEST(RunUpdate, AnUpdateFolderTooDeepForOneOfItsNamesIsNoUpdate) {
    // The update folder lies so deep that the path of its longest name
    // ends at the last byte a path may have, or one byte past it: a file
    // whose path cannot be named may be there all the same, so the update
    // cannot be complete without it.
    struct Case { int line; const char* what; size_t pastTheEdge; bool completes; };
    const Case cases[] = {
        {__LINE__, "the longest replacement's path is 259 bytes", 0, true},
        {__LINE__, "the longest replacement's path is 260 bytes", 1, false},
    };
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.what);
        UpdateScene scene;
        size_t longest = 0;
        for (const std::string& name : {scene.exe, scene.pict, scene.talk, scene.both, scene.added}) {
            longest = std::max(longest, name.size());
        }
        ASSERT_LT(std::min(scene.pict.size(), scene.talk.size()), longest)
            << "every name is as long as the longest: none would be taken without the others";
        const std::string folder = g_profileFolder;
        const std::string deep =
            PathOfLength(scene.root.Path(), MAX_PATH - 1 - longest - 1 - folder.size() - 1 + c.pastTheEdge, 'u');
        MakeFolder(deep);
        // The folder moved there whole: its shorter names still fit.
        ASSERT_TRUE(MoveFileA(scene.updates.c_str(), (deep + "\\" + folder).c_str()));
        strcpy(scene.engine.sourceDir, deep.c_str());
        MessageBoxCatcher catcher;
        scene.engine.UpdateFromSourceDir();
        // Back where the scratch folder's clean-up reaches every file.
        ASSERT_TRUE(MoveFileA((deep + "\\" + folder).c_str(), scene.updates.c_str()));
        ExpectCompletedOrAsItWas(__LINE__, scene, catcher, c.completes, c.what);
    }
}

TEST(RunUpdate, AnInstallationTooDeepForItsDraftsChangesNothing) {
    // The deepest path the update writes in the installation folder is a
    // draft beside an installed file ("name.~new") or the journal's own
    // draft. At 259 bytes the update completes; one byte deeper nothing
    // may change and nothing may be left behind.
    const std::string longName = "a_replacement_with_a_long_name.pac";
    struct Case { int line; const char* what; bool longNameToo; size_t pastTheEdge; bool completes; };
    const Case cases[] = {
        {__LINE__, "the journal's draft ends at byte 259", false, 0, true},
        {__LINE__, "the journal's draft ends at byte 260", false, 1, false},
        {__LINE__, "a replacement's draft ends at byte 259", true, 0, true},
        {__LINE__, "a replacement's draft ends at byte 260", true, 1, false},
    };
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.what);
        UpdateScene scene;
        std::vector<std::string> names = {scene.exe, scene.pict, scene.talk, scene.both, scene.added};
        if (c.longNameToo) {
            const char* updateNames[] = {scene.both.c_str(), scene.added.c_str(), longName.c_str(), nullptr};
            scene.engine.updateFiles = scene.engine.CopyList(scene.engine.updateFiles, updateNames);
            scene.Replace(longName, 300, 77);
            names.push_back(longName);
        }
        size_t deepest = strlen(kJournalDraftName);
        for (const std::string& name : names) deepest = std::max(deepest, name.size() + strlen(kDraftSuffix));
        ASSERT_EQ(deepest, c.longNameToo ? longName.size() + strlen(kDraftSuffix) : strlen(kJournalDraftName));
        const std::string installed =
            PathOfLength(scene.root.Path(), MAX_PATH - 1 - deepest - 1 + c.pastTheEdge, 'i');
        ASSERT_TRUE(MoveFileA(scene.installed.c_str(), installed.c_str()));
        scene.installed = installed;
        strcpy(scene.engine.installDir, installed.c_str());
        MessageBoxCatcher catcher;
        scene.engine.UpdateFromSourceDir();
        if (c.completes) {
            ExpectOneBox(__LINE__, catcher, "終了", kCompletedText);
            scene.ExpectNew(__LINE__, c.what);
        } else {
            ExpectOneBox(__LINE__, catcher, "確認", kUpdateFailedText);
            scene.ExpectOld(__LINE__, c.what);  // every file as it was, and no other
        }
    }
}
