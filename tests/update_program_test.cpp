// update.exe end to end: the real x86_64 program started as a process in
// the test prefix and driven from this one, judged by its windows, its
// boxes, the files it leaves and its exit code.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/update_journal.h"
#include "res/resource.h"
#include "tests/support/drives.h"
#include "tests/support/files.h"
#include "tests/support/player.h"
#include "tests/support/programs.h"
#include "tests/support/registry.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

// The texts the program must show, as code page 932 bytes. The prompt is the
// title, an ideographic space, を, a line break and アップデートしますか？;
// the caption is the title and " Updata".
const std::string kPromptBytes =
    std::string(g_profileTitle) + "\x81\x40\x82\xf0\n"
    "\x83\x41\x83\x62\x83\x76\x83\x66\x81\x5b\x83\x67\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
const std::string kCaptionBytes = MainDialogCaption();
const std::string kNotInstalledText =
    "インストールがされてませんでした。\nインストールを行ってからアップデートしてください。";
const std::string kCompletedText = "アップデートが完了しました。";
const std::string kFailedText =
    "アップデートが正常に行われませんでした。\nもう一度ご確認の上、アップデートを行ってください。";
const std::string kRepairedText =
    "前回のアップデートが途中で終了していたため、元の状態に戻しました。";
std::string InUseText(const std::string& name) {
    return name + "\nは他のプログラムが使用中です。\nゲームを終了してから［再試行］を押してください。";
}

bool SameTime(FILETIME a, FILETIME b) {
    return CompareFileTime(&a, &b) == 0;
}

// Names of the lists by the part they play in an update: two archives of
// the install list (the update handles them in this order), the names of
// both lists (handled after them) and the update list's own new names.
const std::string kPict = g_installList[kPictEntry];
const std::string kTalk = g_installList[kTalkEntry];
const std::string kReadme = g_installList[kReadmeEntry];
const std::vector<std::string> kBothLists = NamesInBothLists();
const std::vector<std::string> kUpdateOnly = UpdateOnlyNames();

class UpdateProgramTest : public ::testing::Test {
protected:
    RecordKeyGuard guard_;
    ScratchDir dir_;
    std::string program_ = dir_ / "update.exe";
    std::string updates_ = TitleFolderIn(dir_.Path());
    std::string installed_ = dir_ / "installed";

    void SetUp() override {
        ASSERT_TRUE(CopyFileA(ProgramUnderTest("update.exe").c_str(), program_.c_str(), FALSE));
        MakeFolder(updates_);
        MakeFolder(installed_);
    }

    void WriteRecord() {
        PutRecordText("Dir", installed_);
        PutRecordText("CD", TitleFolderIn("e:"));
        PutRecordNumber("InstType", 2);
    }

    // An installed copy with old bytes and an old time.
    void Installed(const std::string& name, size_t bytes, bool readOnly = false) {
        MakeFile(installed_ + "\\" + name, bytes, 100);
        SetLastWriteTime(installed_ + "\\" + name, FileTimeFromUnix(1000000000));
        if (readOnly) SetFileAttributesA((installed_ + "\\" + name).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    // A replacement beside the program, with its own bytes and times. Its
    // last access lies in the future, so reading it does not move it.
    void Replacement(const std::string& name, size_t bytes, unsigned seed) {
        MakeFile(updates_ + "\\" + name, bytes, seed);
        SetAccessAndWriteTimes(updates_ + "\\" + name, FileTimeFromUnix(2100000000 + seed),
                               FileTimeFromUnix(1500000000 + seed));
    }
    // The helpers that check take the caller's line: a failure points at
    // the case, not at the helper.
    void ExpectUpdated(int line, const std::string& name) {
        ::testing::ScopedTrace trace(__FILE__, line, name);
        EXPECT_EQ(ReadBytes(installed_ + "\\" + name), ReadBytes(updates_ + "\\" + name));
        EXPECT_TRUE(SameTime(LastWriteTime(installed_ + "\\" + name),
                             LastWriteTime(updates_ + "\\" + name)));
        EXPECT_TRUE(SameTime(LastAccessTime(installed_ + "\\" + name),
                             LastAccessTime(updates_ + "\\" + name)));
        EXPECT_EQ(GetFileAttributesA((installed_ + "\\" + name).c_str()) & FILE_ATTRIBUTE_READONLY,
                  0u);
    }
    void ExpectUntouched(int line, const std::string& name, size_t bytes) {
        ::testing::ScopedTrace trace(__FILE__, line, name);
        const std::string old = PatternBytes(bytes, 100);
        EXPECT_EQ(ReadBytes(installed_ + "\\" + name), std::vector<char>(old.begin(), old.end()));
        EXPECT_TRUE(SameTime(LastWriteTime(installed_ + "\\" + name), FileTimeFromUnix(1000000000)));
    }

    // Presses Update in the program's dialog and reads the box that follows.
    static void PressUpdate(int line, RunningProgram& program, BoxInfo* info) {
        ::testing::ScopedTrace trace(__FILE__, line, "Update pressed here");
        Player player(program);
        ASSERT_NE(player.WaitForUpdateDialog(), nullptr) << "no dialog came; " << program.Describe();
        *info = player.PressUpdate();
        ASSERT_NE(info->window, nullptr) << "no box came; " << program.Describe();
    }

    static HWND WaitForMainDialog(RunningProgram& program) {
        return Player(program).WaitForUpdateDialog();
    }
};

// The main paths once with the program on the tests' code page, 932, and
// once on 1252, where it must show the same texts.
class UpdateOnAnyCodePageTest : public UpdateProgramTest,
                                public ::testing::WithParamInterface<ProgramCodePage> {
protected:
    RunningProgram* Start() { return StartProgram(program_, dir_.Path(), GetParam()); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(CodePages, UpdateOnAnyCodePageTest,
                         ::testing::Values(ProgramCodePage::kJapanese, ProgramCodePage::kWestern),
                         [](const ::testing::TestParamInfo<ProgramCodePage>& info) {
                             return std::string(CodePageName(info.param));
                         });

TEST_P(UpdateOnAnyCodePageTest, NotInstalledWarnsAndCopiesNothing) {
    Installed(kPict, 3000);
    Replacement(kPict, 5000, 1);
    std::unique_ptr<RunningProgram> started(Start());
    RunningProgram& program = *started;
    ASSERT_TRUE(program.Started()) << program.Describe();
    Player player(program);
    HWND dialog = player.WaitForUpdateDialog();
    ASSERT_NE(dialog, nullptr) << program.Describe();
    EXPECT_EQ(WindowText(dialog), kCaptionBytes);
    EXPECT_EQ(ControlText(dialog, IDC_PROMPT), kPromptBytes);
    EXPECT_EQ(ControlText(dialog, IDC_UPDATE), "アップデート");
    EXPECT_EQ(ControlText(dialog, IDCANCEL), "ｷｬﾝｾﾙ");

    for (int press = 0; press < 2; ++press) {  // the same answer every time
        BoxInfo info = player.PressUpdate();
        ASSERT_NE(info.window, nullptr) << program.Describe();
        EXPECT_EQ(info.caption, "確認");
        EXPECT_EQ(info.text, kNotInstalledText);
        EXPECT_EQ(info.owner, dialog);
        EXPECT_TRUE(info.hasIcon);
        EXPECT_EQ(info.buttons, std::vector<int>{IDOK});
        player.Answer(info, IDOK);
        EXPECT_TRUE(IsWindowVisible(dialog));  // the dialog stays
    }
    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u) << program.Describe();
    ExpectUntouched(__LINE__, kPict, 3000);
}

TEST_P(UpdateOnAnyCodePageTest, InstalledTitleIsUpdatedFromBothLists) {
    ASSERT_GE(kUpdateOnly.size(), 2u) << "the update list brings fewer than two new names";
    ASSERT_FALSE(kBothLists.empty()) << "no name is in both lists";
    WriteRecord();
    Installed(g_profileExecutable, 4000);
    Installed(kPict, 200000);
    Installed(kTalk, 1000, /*readOnly=*/true);
    Installed(kReadme, 50, /*readOnly=*/true);  // no replacement for it
    Installed(kBothLists.at(0), 70000);
    Replacement(kPict, 150000, 1);
    Replacement(kTalk, 66000, 2);
    Replacement(kBothLists.at(0), 131072, 3);  // in both lists
    Replacement(kUpdateOnly.at(0), 10, 4);     // only in the update list, new
    Replacement(g_profileExecutable, 0, 5);

    std::unique_ptr<RunningProgram> started(Start());
    RunningProgram& program = *started;
    BoxInfo info;
    ASSERT_NO_FATAL_FAILURE(PressUpdate(__LINE__, program, &info));
    EXPECT_EQ(info.caption, "終了");
    EXPECT_EQ(info.text, kCompletedText);
    EXPECT_EQ(info.owner, nullptr);  // the engine's boxes have no owner
    EXPECT_TRUE(info.hasIcon);
    AnswerBox(info.window, IDOK);
    EXPECT_EQ(program.WaitForExit(), 0u) << program.Describe();

    for (const std::string& name :
         {std::string(g_profileExecutable), kPict, kTalk, kBothLists.at(0), kUpdateOnly.at(0)}) {
        ExpectUpdated(__LINE__, name);
    }
    EXPECT_EQ(ReadBytes(installed_ + "\\" + kReadme).size(), 50u);
    EXPECT_EQ(GetFileAttributesA((installed_ + "\\" + kReadme).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(FileExists(installed_ + "\\" + kUpdateOnly.at(1)));
}

TEST_P(UpdateOnAnyCodePageTest, AnUpdateThatCannotBeCompleteChangesNothing) {
    ASSERT_FALSE(SubfolderEntries().empty()) << "no entry of the install list lies in a subfolder";
    ASSERT_FALSE(kUpdateOnly.empty()) << "the update list brings no new name";
    const std::string movie = SubfolderEntries().front();
    WriteRecord();
    Installed(kPict, 1000);
    Replacement(kPict, 2000, 1);
    MakeFolder(updates_ + "\\" + SubfolderOf(movie));
    Replacement(movie, 3000, 2);            // its subfolder is not installed
    Replacement(kUpdateOnly.at(0), 10, 3);  // after the stop: not reached

    std::unique_ptr<RunningProgram> started(Start());
    RunningProgram& program = *started;
    BoxInfo info;
    ASSERT_NO_FATAL_FAILURE(PressUpdate(__LINE__, program, &info));
    EXPECT_EQ(info.caption, "確認");
    EXPECT_EQ(info.text, kFailedText);
    EXPECT_EQ(info.owner, nullptr);
    EXPECT_TRUE(info.hasIcon);
    AnswerBox(info.window, IDOK);
    EXPECT_EQ(program.WaitForExit(), 0u) << program.Describe();  // no completion box came after it
    // The archive before the movie was ready too, but goes only with the rest.
    ExpectUntouched(__LINE__, kPict, 1000);
    EXPECT_FALSE(FileExists(installed_ + "\\" + kUpdateOnly.at(0)));
    EXPECT_TRUE(ReadFolderFiles(installed_).size() == 1u) << "a draft or journal stayed behind";
}

TEST_F(UpdateProgramTest, AFolderNameTheCodePageCannotWriteIsStillFound) {
    // Code page 932 has no ë: the program's ANSI path would name "Zoe" or
    // "Zo?", where no replacement is.
    UnwritableNameFolder downloads(dir_.Path(), L"Zo\u00eb");
    ASSERT_TRUE(CopyFileA(ProgramUnderTest("update.exe").c_str(),
                          (downloads.Short() + "\\update.exe").c_str(), FALSE));
    updates_ = TitleFolderIn(downloads.Short());
    MakeFolder(updates_);
    WriteRecord();
    Installed(kPict, 3000);
    Replacement(kPict, 5000, 1);
    {
        RunningProgram program(downloads.Wide() + L"\\update.exe", downloads.Wide());
        BoxInfo info;
        ASSERT_NO_FATAL_FAILURE(PressUpdate(__LINE__, program, &info));
        EXPECT_EQ(info.caption, "終了");
        EXPECT_EQ(info.text, kCompletedText);
        AnswerBox(info.window, IDOK);
        EXPECT_EQ(program.WaitForExit(), 0u) << program.Describe();
    }
    ExpectUpdated(__LINE__, kPict);
}

TEST_F(UpdateProgramTest, DllsPlantedBesideItAreNeverLoaded) {
    // With Windows' search order for these names, the program's own folder
    // comes first: a hostile page may have dropped them into it.
    const char* planted[] = {"winmm.dll", "comctl32.dll"};
    for (const char* name : planted) {
        ASSERT_TRUE(CopyFileA(PlantedDll(name).c_str(), (dir_ / name).c_str(), FALSE)) << name;
    }
    WriteRecord();
    Installed(kPict, 3000);
    Replacement(kPict, 5000, 1);
    {
        RunningProgram program(program_, dir_.Path(), WineLoader(),
                               {"WINEDLLOVERRIDES=winmm,comctl32=n,b"});
        BoxInfo info;
        ASSERT_NO_FATAL_FAILURE(PressUpdate(__LINE__, program, &info));
        EXPECT_EQ(info.text, kCompletedText);
        AnswerBox(info.window, IDOK);
        EXPECT_EQ(program.WaitForExit(), 0u) << program.Describe();
    }
    ExpectUpdated(__LINE__, kPict);
    for (const char* name : planted) {
        EXPECT_FALSE(FileExists(dir_ / name + ".loaded")) << name << " was loaded";
    }
}

TEST_F(UpdateProgramTest, ASecondInstanceEndsAtOnce) {
    RunningProgram first(program_, dir_.Path());
    HWND dialog = WaitForMainDialog(first);
    ASSERT_NE(dialog, nullptr);
    RunningProgram second(program_, dir_.Path());
    ASSERT_TRUE(second.Started()) << second.Describe();
    EXPECT_EQ(second.WaitForExit(), 0u) << second.Describe();
    EXPECT_EQ(first.WaitForExit(0), STILL_ACTIVE);
    EXPECT_EQ(ProcessDialogs(first.Id()).size(), 1u);
    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(first.WaitForExit(), 0u) << first.Describe();
}

namespace {

enum class Outcome {
    kCompleted,
    kFailed,
    kNotInstalled,
    kTalkInUseCancelled,  // the box that names the held archive, キャンセル, then the failure box
};

// Where a fault row's update runs: the folders, and whether the usual
// replacements lie beside update.exe.
struct UpdateScene {
    std::string root;  // below it the installation, unless a row moves it
    std::string installed;
    std::string program;
    std::string updates;
    bool replacements = true;
};

// What a row keeps alive while update.exe runs (a held file, a full drive).
using Holds = std::vector<std::shared_ptr<void>>;

// One fault a player meets: where the update runs (place, before anything
// is made), what the row changes in the made scene (arrange), what it
// holds while the update runs (during), the box the update must end with,
// and the installed files that must hold their replacement afterwards;
// every other installed file must keep its bytes. line is the row's own,
// reported with its failures.
struct UpdateFault {
    int line;
    const char* what;
    std::function<void(UpdateScene*)> place;
    std::function<void(const UpdateScene&)> arrange;
    std::function<Holds(const UpdateScene&)> during;
    Outcome outcome;
    std::vector<std::string> replaced;
    bool needsSmallDrive = false;
};

class UpdateFaultTest : public UpdateProgramTest {
protected:
    // Runs update.exe on a fresh installation arranged as the row says and
    // judges the box, the exit code and every installed file.
    void Run(const UpdateFault& row) {
        ::testing::ScopedTrace trace(__FILE__, row.line, row.what);
        ScratchDir scratch;
        UpdateScene scene;
        scene.root = scratch.Path();
        scene.installed = scene.root + "\\installed";
        scene.program = scratch / "update.exe";
        scene.updates = TitleFolderIn(scratch.Path());
        if (row.place) row.place(&scene);
        installed_ = scene.installed;
        program_ = scene.program;
        updates_ = scene.updates;
        MakeFolder(scene.root);
        MakeFolder(installed_.substr(0, installed_.rfind('\\')));
        MakeFolder(installed_);
        ASSERT_TRUE(CopyFileA(ProgramUnderTest("update.exe").c_str(), program_.c_str(), FALSE));
        // Every replacement is larger than the copy it replaces, and the
        // update handles the talk archive between the other two.
        Installed(kPict, 100000);
        Installed(kTalk, 100000);
        Installed(kBothLists.at(0), 30000);
        if (scene.replacements) {
            MakeFolder(updates_);
            Replacement(kPict, 150000, 1);
            Replacement(kTalk, 120000, 2);
            Replacement(kBothLists.at(0), 40000, 3);
            Replacement(kUpdateOnly.at(0), 10, 4);  // only in the update list, not installed yet
        }
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
        WriteRecord();
        if (row.arrange) row.arrange(scene);
        const FolderFiles before = ReadFolderFiles(installed_);
        const FolderFiles replacements = ReadFolderFiles(updates_);
        // An empty folder would mean the root of the current drive.
        std::vector<std::string> strays;
        for (const std::string& name : {kPict, kTalk, kBothLists.at(0), kUpdateOnly.at(0)}) {
            if (!FileExists("c:\\" + name)) strays.push_back("c:\\" + name);
        }
        {
            const Holds holds = row.during ? row.during(scene) : Holds();
            ExpectOutcome(row.outcome, program_, scratch.Path());
        }

        FolderFiles expected = before;
        for (const std::string& name : row.replaced) expected[name] = replacements.at(name);
        const FolderFiles after = ReadFolderFiles(installed_);
        std::vector<std::string> expectedNames, afterNames;
        for (const auto& file : expected) expectedNames.push_back(file.first);
        for (const auto& file : after) afterNames.push_back(file.first);
        EXPECT_EQ(afterNames, expectedNames);  // nothing left over, nothing lost
        for (const auto& file : expected) {
            auto found = after.find(file.first);
            EXPECT_TRUE(found != after.end() && found->second == file.second)
                << file.first << (before.count(file.first) && found != after.end() &&
                                          found->second == before.at(file.first)
                                      ? " kept its old bytes"
                                      : " does not hold the bytes it should");
        }
        for (const std::string& name : row.replaced) ExpectUpdated(__LINE__, name);
        for (const std::string& stray : strays) {
            EXPECT_FALSE(FileExists(stray)) << "written outside the installation";
            DeleteFileA(stray.c_str());
        }
        if (scene.root != scratch.Path()) RemoveTree(scene.root);
    }

    void ExpectOutcome(Outcome outcome, const std::string& program, const std::string& folder) {
        RunningProgram running(program, folder);
        ASSERT_TRUE(running.Started()) << running.Describe();
        Player player(running);
        HWND dialog = player.WaitForUpdateDialog();
        ASSERT_NE(dialog, nullptr) << "no dialog came; " << running.Describe();
        BoxInfo info = player.PressUpdate();
        ASSERT_NE(info.window, nullptr) << "no box came; " << running.Describe();
        if (outcome == Outcome::kTalkInUseCancelled) {
            EXPECT_EQ(info.text, InUseText(kTalk));
            player.Answer(info, IDCANCEL);
            info = player.NextBox();
            ASSERT_NE(info.window, nullptr) << "no box came after キャンセル; " << running.Describe();
            outcome = Outcome::kFailed;
        }
        switch (outcome) {
            case Outcome::kCompleted:
                EXPECT_EQ(info.caption, "終了");
                EXPECT_EQ(info.text, kCompletedText);
                break;
            case Outcome::kFailed:
                EXPECT_EQ(info.caption, "確認");
                EXPECT_EQ(info.text, kFailedText);
                break;
            case Outcome::kNotInstalled:
                EXPECT_EQ(info.caption, "確認");
                EXPECT_EQ(info.text, kNotInstalledText);
                EXPECT_EQ(info.owner, dialog);
                break;
            case Outcome::kTalkInUseCancelled:
                break;
        }
        player.Answer(info, IDOK);
        if (outcome == Outcome::kNotInstalled) {
            PressButton(dialog, IDCANCEL);  // the dialog stays until Cancel
        }
        EXPECT_EQ(running.WaitForExit(), 0u) << running.Describe();
    }
};

// A file held open while the update runs.
std::function<Holds(const UpdateScene&)> Holding(std::string UpdateScene::*folder, DWORD sharing) {
    return [folder, sharing](const UpdateScene& scene) {
        return Holds{std::make_shared<HeldFile>(scene.*folder + "\\" + kTalk, GENERIC_READ, sharing)};
    };
}

}  // namespace

TEST_F(UpdateFaultTest, EndsWithTheRightBoxAndDestroysNothing) {
    ASSERT_FALSE(kUpdateOnly.empty()) << "the update list brings no new name";
    ASSERT_FALSE(kBothLists.empty()) << "no name is in both lists";
    ASSERT_FALSE(SubfolderEntries().empty()) << "no entry of the install list lies in a subfolder";
    const std::vector<std::string> all = {kPict, kTalk, kBothLists.at(0), kUpdateOnly.at(0)};
    const std::string movie = SubfolderEntries().front();
    auto dir = [](const std::string& value) {
        return [value](const UpdateScene& scene) {
            PutRecordText("Dir", value.empty() || value[0] != '.' ? value : scene.installed + "\\" + value);
        };
    };
    const UpdateFault rows[] = {
        {__LINE__, "every replacement readable", nullptr, nullptr, nullptr, Outcome::kCompleted, all},
        {__LINE__, "an installed file held open without sharing", nullptr, nullptr,
         Holding(&UpdateScene::installed, 0), Outcome::kTalkInUseCancelled, {}},
        {__LINE__, "a replacement held open without sharing", nullptr, nullptr,
         Holding(&UpdateScene::updates, 0), Outcome::kFailed, {}},
        {__LINE__, "a replacement another program reads", nullptr, nullptr,
         Holding(&UpdateScene::updates, FILE_SHARE_READ), Outcome::kCompleted, all},
        {__LINE__, "the installation's drive is full",
         [](UpdateScene* scene) {
             scene->root = std::string(kSmallDriveRoot) + "kit-update-test";
             scene->installed = scene->root + "\\installed";
         },
         nullptr, [](const UpdateScene&) { return Holds{std::make_shared<FilledSmallDrive>()}; },
         Outcome::kFailed, {}, true},
        {__LINE__, "update.exe placed in the maker folder",
         [](UpdateScene* scene) {
             // Its update folder is the installation itself.
             scene->installed = InstallFolderIn(scene->root);
             scene->program = MakerFolderIn(scene->root) + "\\update.exe";
             scene->updates = scene->installed;
             scene->replacements = false;
         },
         nullptr, nullptr, Outcome::kCompleted, {}},
        {__LINE__, "a record whose Dir is empty", nullptr, dir(""), nullptr, Outcome::kNotInstalled, {}},
        {__LINE__, "a record whose Dir is relative", nullptr, dir("installed"), nullptr,
         Outcome::kNotInstalled, {}},
        // The installation's folder, then up: the scratch folder.
        {__LINE__, "a record whose Dir climbs out with ..", nullptr, dir(".."), nullptr,
         Outcome::kNotInstalled, {}},
        {__LINE__, "update.exe unpacked without its folder",
         [](UpdateScene* scene) { scene->replacements = false; }, nullptr, nullptr, Outcome::kFailed, {}},
        {__LINE__, "a folder holding none of the listed names",
         [](UpdateScene* scene) { scene->replacements = false; },
         [this](const UpdateScene& scene) {
             MakeFolder(scene.updates);
             Replacement(kPict + ".bak", 150000, 1);
             Replacement("readme-update.txt", 100, 2);
         },
         nullptr, Outcome::kFailed, {}},
        {__LINE__, "an installation too deep for the drafts beside its files",
         [](UpdateScene* scene) {
             // Every installed file's path fits; the journal's draft beside
             // them, the deepest path the update writes there, would end at
             // byte 260, one past the last a path may have.
             const size_t length = MAX_PATH - 1 - strlen(kJournalDraftName) - 1 + 1;
             scene->installed = scene->root + "\\" + std::string(length - scene->root.size() - 1, 'i');
         },
         nullptr, nullptr, Outcome::kFailed, {}},
        // The movie comes after the archives in the install list: they are
        // ready by then, and stay out with it.
        {__LINE__, "a replacement in a folder that may not be read", nullptr,
         [this, movie](const UpdateScene& scene) {
             MakeFolder(scene.updates + "\\" + SubfolderOf(movie));
             Replacement(movie, 3000, 5);
         },
         [movie](const UpdateScene& scene) {
             return Holds{std::make_shared<UnsearchableFolder>(scene.updates + "\\" + SubfolderOf(movie))};
         },
         Outcome::kFailed, {}},
    };
    bool skipped = false;
    for (const UpdateFault& row : rows) {
        if (row.needsSmallDrive && !FilledSmallDrive::Available()) {
            // A run that could have mounted it fails; one without the
            // rights skips only this row.
            if (FilledSmallDrive::Promised()) {
                ADD_FAILURE_AT(__FILE__, row.line)
                    << "the small drive k: was to be mounted for this run, but is missing";
            }
            skipped = true;
            continue;
        }
        Run(row);
    }
    if (skipped) GTEST_SKIP() << "no small drive k:; the full-drive row did not run";
}

TEST_F(UpdateProgramTest, AGameHoldingAFileIsNamedAndWaitedFor) {
    struct Case {
        int line;
        const char* what;
        int answer;
    };
    const Case cases[] = {
        {__LINE__, "再試行 once the game has ended", IDRETRY},
        {__LINE__, "キャンセル", IDCANCEL},
    };
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.what);
        RemoveContents(installed_);
        RemoveContents(updates_);
        WriteRecord();
        Installed(kPict, 3000);
        Installed(kTalk, 4000);
        Replacement(kPict, 5000, 1);
        Replacement(kTalk, 6000, 2);
        RunningProgram program(program_, dir_.Path());
        Player player(program);
        HWND dialog = player.WaitForUpdateDialog();
        ASSERT_NE(dialog, nullptr) << program.Describe();
        BoxInfo info;
        {
            // A running game reads its archive and lets others only read it.
            HeldFile game(installed_ + "\\" + kTalk, GENERIC_READ, FILE_SHARE_READ);
            info = player.PressUpdate();
            ASSERT_NE(info.window, nullptr) << "no box came; " << program.Describe();
            EXPECT_EQ(info.caption, "確認");
            EXPECT_EQ(info.text, InUseText(kTalk));
            EXPECT_EQ(info.buttons, (std::vector<int>{IDRETRY, IDCANCEL}));
            // The dialog waits with the update: alive, its buttons off, and
            // closing it is refused.
            DWORD_PTR answer = 0;
            EXPECT_NE(SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_UPDATE)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
            SendMessageTimeoutW(dialog, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
            EXPECT_TRUE(IsWindow(dialog));
            ASSERT_NO_FATAL_FAILURE(ExpectCloseAndLogoffRefused(__LINE__, program.Id(), dialog));
            ExpectUntouched(__LINE__, kPict, 3000);  // nothing is in before every file can be
        }
        AnswerBox(info.window, c.answer);
        HWND box = WaitForDialog(program.Id(), [&](HWND window) {
            return IsMessageBox(window) && window != info.window;
        });
        ASSERT_NE(box, nullptr) << "no box came after the answer; " << program.Describe();
        const BoxInfo last = ReadMessageBox(box);
        AnswerBox(box, IDOK);
        EXPECT_EQ(program.WaitForExit(), 0u) << program.Describe();
        if (c.answer == IDRETRY) {
            EXPECT_EQ(last.text, kCompletedText);
            ExpectUpdated(__LINE__, kPict);
            ExpectUpdated(__LINE__, kTalk);
        } else {
            EXPECT_EQ(last.text, kFailedText);
            ExpectUntouched(__LINE__, kPict, 3000);
            ExpectUntouched(__LINE__, kTalk, 4000);
        }
        EXPECT_EQ(ReadFolderFiles(installed_).size(), 2u) << "a draft, kept copy or journal stayed";
    }
}

TEST_F(UpdateProgramTest, AnUpdateEndedMidWayIsUndoneWhenEitherProgramStarts) {
    const std::string crasher = BesideThisProgram("update_crasher.exe");
    ASSERT_TRUE(FileExists(crasher));
    for (const char* name : {"update.exe", "setup.exe"}) {
        SCOPED_TRACE(name);
        RemoveContents(installed_);
        RemoveContents(updates_);
        WriteRecord();
        Installed(kPict, 3000);
        Installed(kTalk, 4000, /*readOnly=*/true);
        Replacement(kPict, 5000, 1);
        Replacement(kTalk, 6000, 2);
        // Ended while the two were being swapped: the journal (1), two
        // drafts (2, 3), the journal again (4), the first old copy out (5)
        // and its new one in (6).
        SetEnvironmentVariableA("KIT_CRASH_AT", "6");
        SetEnvironmentVariableA("KIT_CRASH_INSTALL", installed_.c_str());
        SetEnvironmentVariableA("KIT_CRASH_SOURCE", dir_.Path().c_str());
        {
            RunningProgram ended(crasher, dir_.Path());
            ASSERT_EQ(ended.WaitForExit(), 99u) << ended.Describe();
        }
        SetEnvironmentVariableA("KIT_CRASH_AT", nullptr);
        ASSERT_NE(ReadBytes(installed_ + "\\" + kPict).size(), 3000u) << "the run ended too early";

        const std::string program = dir_ / name;
        ASSERT_TRUE(CopyFileA(ProgramUnderTest(name).c_str(), program.c_str(), FALSE));
        RunningProgram started(program, dir_.Path());
        HWND box = WaitForMessageBox(started.Id());
        ASSERT_NE(box, nullptr) << "no box came; " << started.Describe();
        const BoxInfo info = ReadMessageBox(box);
        EXPECT_EQ(info.caption, "確認");
        EXPECT_EQ(info.text, kRepairedText);
        EXPECT_EQ(info.buttons, std::vector<int>{IDOK});
        AnswerBox(box, IDOK);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
        // Then the program goes on as usual: its main dialog, either layout.
        HWND dialog = Player(started).WaitForEitherDialog();
        ASSERT_NE(dialog, nullptr) << started.Describe();
        ExpectUntouched(__LINE__, kPict, 3000);
        ExpectUntouched(__LINE__, kTalk, 4000);
        EXPECT_NE(GetFileAttributesA((installed_ + "\\" + kTalk).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_EQ(ReadFolderFiles(installed_).size(), 2u) << "a draft, kept copy or journal stayed";
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(started.WaitForExit(), 0u) << started.Describe();
        SetFileAttributesA((installed_ + "\\" + kTalk).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(UpdateProgramTest, TheDialogAnswersThroughoutALongUpdate) {
    if (TestingThirtyTwoBitPrograms()) GTEST_SKIP() << "gigabytes through qemu take minutes";
    WriteRecord();
    Installed(kPict, 3000);
    // A replacement of 1.5 GB that takes no room in the update folder.
    const std::string big = updates_ + "\\" + kPict;
    HANDLE file = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 1536ll << 20;
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);

    RunningProgram program(program_, dir_.Path());
    HWND dialog = WaitForMainDialog(program);
    ASSERT_NE(dialog, nullptr) << program.Describe();
    PressButton(dialog, IDC_UPDATE);
    const std::string updating = kPict + " を更新しています…";
    ASSERT_TRUE(WaitUntil([&] { return ControlText(dialog, IDC_PROMPT) == updating; }))
        << "the prompt never named the file; " << program.Describe();
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_UPDATE)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
    HWND box = WaitForMessageBox(program.Id(), 180000);
    ASSERT_NE(box, nullptr) << program.Describe();
    EXPECT_EQ(ReadMessageBox(box).text, kCompletedText);
    AnswerBox(box, IDOK);
    EXPECT_EQ(program.WaitForExit(), 0u) << program.Describe();
    EXPECT_EQ(FileBytes(installed_ + "\\" + kPict), size.QuadPart);
    DeleteFileA((installed_ + "\\" + kPict).c_str());
}
