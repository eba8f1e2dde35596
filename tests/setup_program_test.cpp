// setup.exe end to end: the real x86_64 program started in the test prefix
// and driven from this process through its windows and boxes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/drives.h"
#include "tests/support/files.h"
#include "tests/support/player.h"
#include "tests/support/programs.h"
#include "tests/support/registry.h"
#include "tests/support/shell_associations.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

const std::string kFailedText =
    "インストールが正常に行われませんでした。\nもう一度ご確認の上、インストールを行ってください。";
// Where an install goes from the preselected base folder.
const std::string kTarget = InstallFolderIn("c:\\Program Files");
const std::string kMakerTarget = MakerFolderIn("c:\\Program Files");
const std::string kUninstallQuestion =
    std::string(g_profileTitle) + " のアンインストールを開始します。\n開始してもよろしいですか？";
// Files of the install list, as the disc and the tests name them.
const std::string kPict = g_installList[kPictEntry];
const std::string kReadme = g_installList[kReadmeEntry];
const std::string kUninstaller = g_installList[kUninstallerEntry];
const std::string kDiscFolder = TitleFolderIn("e:");

// A status line of the copy that names the file: the name, a blank and the
// spinner's frame.
bool NamesFile(const std::string& line, const std::string& name) {
    return line.rfind(name + " ", 0) == 0;
}

class SetupProgramTest : public ::testing::Test {
protected:
    RecordKeyGuard guard_;
    ScratchDir dir_;
    std::string program_ = dir_ / "setup.exe";
    RunningProgram* running_ = nullptr;
    std::unique_ptr<Player> player_;
    HWND dialog_ = nullptr;

    void SetUp() override {
        ASSERT_FALSE(FileExists(kMakerTarget)) << "left over from an earlier run";
        ASSERT_TRUE(CopyFileA(ProgramUnderTest("setup.exe").c_str(), program_.c_str(), FALSE));
    }
    void TearDown() override {
        End();
        // The program's current folder was the install folder; Wine may
        // release it a moment after the process has ended.
        WaitUntil([] {
            RemoveTree(kMakerTarget);
            return !FileExists(kMakerTarget);
        }, 10000);
        // The same for the program group the program made.
        WaitUntil([] {
            RemoveTree(MakerFolderIn(CommonProgramsFolder()));
            return !FileExists(MakerFolderIn(CommonProgramsFolder()));
        }, 10000);
    }

    // The helpers that check take the caller's line: a failure points at
    // the case, not at the helper.
    void Start(int line) { StartWith(line, new RunningProgram(program_, dir_.Path())); }
    void StartWith(int line, RunningProgram* program) {
        ::testing::ScopedTrace trace(__FILE__, line, "started here");
        running_ = program;
        ASSERT_TRUE(running_->Started()) << running_->Describe();
        player_.reset(new Player(*running_));
        dialog_ = player_->WaitForSetupDialog();
        ASSERT_NE(dialog_, nullptr) << "no setup dialog came; " << running_->Describe();
    }
    // The program is let go (killed if it still runs), for the next start.
    void End() {
        player_.reset();
        delete running_;
        running_ = nullptr;
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE; }
    // Presses a key as the keyboard does: the message goes to the window
    // with the focus in the program's thread (or its active window). Returns
    // once the thread has handled it, so what the key did can be seen.
    void PressKey(int line, HWND anyOfItsWindows, WPARAM key) {
        ::testing::ScopedTrace trace(__FILE__, line, "pressed here");
        GUITHREADINFO gui = {};
        gui.cbSize = sizeof gui;
        ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(anyOfItsWindows, nullptr), &gui));
        HWND target = gui.hwndFocus != nullptr ? gui.hwndFocus : gui.hwndActive;
        ASSERT_NE(target, nullptr);
        PostMessageA(target, WM_KEYDOWN, key, 0);
        PostMessageA(target, WM_KEYUP, key, 0);
        ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(line));
    }
    // Returns once the dialog's thread has handled every message posted to
    // it before: the thread takes its posted messages in order, so once a
    // button of the dialog shows the pushed state posted now, they are
    // done. The button is given back its state.
    void WaitForPostedMessages(int line) {
        ::testing::ScopedTrace trace(__FILE__, line, "the dialog's messages awaited here");
        HWND marker = GetDlgItem(dialog_, IDC_MANUAL);
        PostMessageA(marker, BM_SETSTATE, TRUE, 0);
        ASSERT_TRUE(WaitUntil([&] { return (SendMessageA(marker, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }))
            << "the dialog's thread handles no messages; " << running_->Describe();
        SendMessageA(marker, BM_SETSTATE, FALSE, 0);
    }
    // Waits until the copy runs: the spinner line names a file. It names
    // the first file it meets and changes only every 131,072 turns of the
    // copy's loop, so any file of the copy will do; the executable is
    // small, so the copy is then at the large archive or about to be.
    void WaitForTheCopy(int line) {
        ::testing::ScopedTrace trace(__FILE__, line, "copy awaited here");
        ASSERT_TRUE(WaitUntil([&] { return NamesFile(Text(IDC_STATUS_FILE), g_profileExecutable) ||
                                           NamesFile(Text(IDC_STATUS_FILE), kPict); }))
            << Text(IDC_STATUS_FILE);
    }
    std::string Text(int id) { return ControlText(dialog_, id); }
    // The options dialog, opened by インストール or otherwise.
    HWND OpenOptions() {
        HWND options = player_->OpenOptions();
        if (options == nullptr) ADD_FAILURE() << "no options dialog came; " << running_->Describe();
        return options;
    }
    HWND WaitForOptions() {
        HWND options = player_->WaitForOptions();
        if (options == nullptr) ADD_FAILURE() << "no options dialog came; " << running_->Describe();
        return options;
    }
    // The next message box whose text satisfies the test; its parts.
    BoxInfo WaitForBoxWithText(const std::string& text) {
        BoxInfo box = player_->WaitForBoxSaying(text);
        if (box.window == nullptr) {
            ADD_FAILURE() << "no box saying \"" << text << "\" came; " << running_->Describe();
        }
        return box;
    }
    void Answer(const BoxInfo& box, int answer) { player_->Answer(box, answer); }
    // Install, OK in the options dialog, Yes to the new folder chain.
    void StartInstall(int line) {
        ::testing::ScopedTrace trace(__FILE__, line, "install started here");
        HWND options = OpenOptions();
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(WindowText(options), "インストールする項目の選択");
        EXPECT_EQ(ControlText(options, IDC_OPT_PICT), g_optionPictText);
        EXPECT_EQ(ControlText(options, IDC_OPT_TYPE), "インストール形式の切り替え");
        player_->ConfirmOptions(options);
        BoxInfo question = player_->AgreeToNewFolder();
        ASSERT_NE(question.window, nullptr) << "no folder question came; " << running_->Describe();
        EXPECT_EQ(question.text, kTarget + "\nフォルダを作成します。\nよろしいですか？");
    }
    // The title's folder beside setup.exe, with the executable in it: the
    // source an install falls back to without a disc.
    void SourceBesideTheProgram() {
        MakeFolder(TitleFolderIn(dir_.Path()));
        MakeFile(TitleFolderIn(dir_.Path()) + "\\" + g_profileExecutable, 1000);
    }
    // The title's disc in e: with a 3 GiB archive after the executable:
    // its copy takes a while.
    static std::unique_ptr<EmulatedDrive> SlowDisc() {
        std::unique_ptr<EmulatedDrive> disc(new EmulatedDrive('e', DRIVE_CDROM, g_volumeLabelList[0]));
        disc->AddFile(InTitleFolder(g_profileExecutable), 1000);
        disc->AddSparseFile(InTitleFolder(kPict), 3ll << 30);
        return disc;
    }
    // アンインストール, はい, the completion box answered, and the buttons
    // of a title that is not installed.
    void Uninstall(int line) {
        ::testing::ScopedTrace trace(__FILE__, line, "uninstalled here");
        const UninstallRun run = player_->Uninstall();
        EXPECT_EQ(run.question.text, kUninstallQuestion);
        ASSERT_NE(run.end.window, nullptr) << "the uninstall did not end; " << running_->Describe();
        EXPECT_EQ(run.end.text, "アンインストールが完了しました。");
        ASSERT_TRUE(WaitUntil([&] { return Enabled(IDC_BROWSE); }));  // the last button it sets
        ExpectButtons(line, {IDC_INSTALL, IDC_BROWSE}, {IDC_UNINSTALL, IDC_PLAY});
    }
    // The install's completion box answered, and the dialog back to take
    // the next command.
    void FinishInstall(int line) {
        ::testing::ScopedTrace trace(__FILE__, line, "install finished here");
        BoxInfo finished = player_->WaitForInstallEnd();
        ASSERT_NE(finished.window, nullptr) << "the install did not end; " << running_->Describe();
        EXPECT_EQ(finished.text, "インストールが完了しました。");
        Answer(finished, IDOK);
        ASSERT_TRUE(player_->WaitUntilInstallEnded());
    }
    // The source's files of the install list and the record's "CD".
    void ExpectInstalledFrom(int line, const std::string& source) {
        ::testing::ScopedTrace trace(__FILE__, line, "installed files expected here");
        for (const std::string& name : {std::string(g_profileExecutable), kPict, kReadme, kUninstaller}) {
            EXPECT_EQ(ReadBytes(kTarget + "\\" + name), ReadBytes(source + "\\" + name)) << name;
        }
        EXPECT_EQ(RecordText("CD"), source);
    }
    void ExpectButtons(int line, std::initializer_list<int> on, std::initializer_list<int> off) {
        ::testing::ScopedTrace trace(__FILE__, line, "buttons expected here");
        for (int id : on) EXPECT_TRUE(Enabled(id)) << id;
        for (int id : off) EXPECT_FALSE(Enabled(id)) << id;
    }
    void WriteInstalledRecord(const std::string& folder) {
        PutRecordText("Dir", folder);
        PutRecordText("CD", kDiscFolder);
        PutRecordNumber("InstType", 2);
    }
};

// The main paths once with the program on the tests' code page, 932, and
// once on 1252, where it must show the same texts and name its shortcuts
// alike.
class SetupOnAnyCodePageTest : public SetupProgramTest,
                               public ::testing::WithParamInterface<ProgramCodePage> {
protected:
    void StartOnItsCodePage(int line) {
        StartWith(line, ::StartProgram(program_, dir_.Path(), GetParam()));
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(CodePages, SetupOnAnyCodePageTest,
                         ::testing::Values(ProgramCodePage::kJapanese, ProgramCodePage::kWestern),
                         [](const ::testing::TestParamInfo<ProgramCodePage>& info) {
                             return std::string(CodePageName(info.param));
                         });

TEST_P(SetupOnAnyCodePageTest, InstallsFromTheTitlesDisc) {
    EmulatedDrive disc('e', DRIVE_CDROM, g_volumeLabelList[0]);
    disc.AddFile(InTitleFolder(g_profileExecutable), 70000);
    disc.AddFile(InTitleFolder(kPict), 300000);
    disc.AddFile(InTitleFolder(kReadme), 100);
    disc.AddFile(InTitleFolder(kUninstaller), 5000);
    StartOnItsCodePage(__LINE__);
    EXPECT_EQ(WindowText(dialog_), MainDialogCaption());
    EXPECT_EQ(Text(IDC_LABEL_WHITE), g_profileBanner);
    EXPECT_EQ(Text(IDC_INSTALL), "インストール");
    EXPECT_EQ(Text(IDC_UNINSTALL), "アンインストール");
    EXPECT_EQ(Text(IDC_LABEL_BLACK), "インストール先フォルダ");
    EXPECT_EQ(Text(IDC_TARGET_PATH), kTarget);
    ExpectButtons(__LINE__, {IDC_INSTALL, IDC_BROWSE, IDC_README, IDC_MANUAL, IDCANCEL, IDC_EXIT},
                  {IDC_UNINSTALL, IDC_PLAY});

    StartInstall(__LINE__);
    BoxInfo finished = WaitForBoxWithText("インストールが完了しました。");
    ASSERT_NE(finished.window, nullptr);
    EXPECT_EQ(finished.caption, "終了");
    EXPECT_EQ(finished.owner, nullptr);
    HWND bar = GetDlgItem(dialog_, IDC_PROGRESS);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 1000);
    EXPECT_EQ(Text(IDC_STATUS_FILE), "インストールが完了しました。");
    EXPECT_EQ(Text(IDC_INSTALL), "中断");
    ExpectButtons(__LINE__, {IDC_INSTALL},
                  {IDC_UNINSTALL, IDC_PLAY, IDC_BROWSE, IDC_README, IDC_MANUAL, IDCANCEL, IDC_EXIT});
    Answer(finished, IDOK);

    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_INSTALL) == "インストール"; }));
    ExpectButtons(__LINE__, {IDC_UNINSTALL, IDC_PLAY, IDC_README, IDC_MANUAL, IDCANCEL, IDC_EXIT},
                  {IDC_INSTALL, IDC_BROWSE});
    EXPECT_EQ(Text(IDC_STATUS_FILE), "");
    ExpectInstalledFrom(__LINE__, kDiscFolder);
    EXPECT_EQ(RecordText("Dir"), kTarget);
    for (const std::string& link : {std::string(g_profileTitle) + ".lnk", std::string("README.lnk"),
                                    std::string("アンインストール.lnk")}) {
        EXPECT_TRUE(FileExists(ProgramGroupIn(CommonProgramsFolder()) + "\\" + link)) << link;
    }
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, DllsPlantedBesideItAreNeverLoaded) {
    // With Windows' search order for these names, the program's own folder
    // comes first. The install runs the clock (winmm) and the progress bar
    // (comctl32).
    const char* planted[] = {"winmm.dll", "comctl32.dll"};
    for (const char* name : planted) {
        ASSERT_TRUE(CopyFileA(PlantedDll(name).c_str(), (dir_ / name).c_str(), FALSE)) << name;
    }
    SourceBesideTheProgram();
    StartWith(__LINE__, new RunningProgram(program_, dir_.Path(), WineLoader(),
                                    {"WINEDLLOVERRIDES=winmm,comctl32=n,b"}));
    StartInstall(__LINE__);
    ASSERT_NO_FATAL_FAILURE(FinishInstall(__LINE__));
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog_, IDC_PROGRESS), PBM_GETPOS, 0, 0), 1000);
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
    for (const char* name : planted) {
        EXPECT_FALSE(FileExists(dir_ / name + ".loaded")) << name << " was loaded";
    }
}

TEST_F(SetupProgramTest, InstallsFromAFolderBesideItThatTheCodePageCannotName) {
    // Code page 932 has no ë: the program's ANSI path would name "Zoe" or
    // "Zo?", where no title folder is.
    UnwritableNameFolder downloads(dir_.Path(), L"Zo\u00eb");
    ASSERT_TRUE(CopyFileA(ProgramUnderTest("setup.exe").c_str(),
                          (downloads.Short() + "\\setup.exe").c_str(), FALSE));
    const std::string source = TitleFolderIn(downloads.Short());
    MakeFolder(source);
    for (const std::string& name : {std::string(g_profileExecutable), kPict, kReadme, kUninstaller}) {
        MakeFile(source + "\\" + name, 3000, 7);
    }
    StartWith(__LINE__, new RunningProgram(downloads.Wide() + L"\\setup.exe", downloads.Wide()));
    StartInstall(__LINE__);
    ASSERT_NO_FATAL_FAILURE(FinishInstall(__LINE__));
    ExpectInstalledFrom(__LINE__, source);
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, WithoutTheTitlesFilesNothingIsInstalled) {
    // An install folder that an uninstall left behind, empty.
    MakeFolder(kMakerTarget);
    MakeFolder(kTarget);
    // Files whose paths are too long for the scratch folder's clean-up,
    // which takes ANSI paths: deleted here, before it runs.
    struct LongPathFiles {
        std::vector<std::wstring> paths;
        ~LongPathFiles() {
            for (const std::wstring& path : paths) DeleteFileW(path.c_str());
        }
    } longPathFiles;
    struct Case { const char* what; std::function<void()> arrange; };
    const Case cases[] = {
        {"no disc and no title folder beside setup.exe", [] {}},
        {"a title folder beside setup.exe whose paths do not fit",
         [&] {
             // setup.exe in a folder of 238 bytes: its title folder is
             // there, but no file in it can be named within 259 bytes.
             const std::string deep = dir_ / std::string(238 - dir_.Path().size() - 1, 'd');
             MakeFolder(deep);
             MakeFolder(TitleFolderIn(deep));
             // Made through the wide functions, which take paths of any
             // length.
             for (const std::string& name : {std::string(g_profileExecutable), kPict, kReadme}) {
                 wchar_t path[MAX_PATH * 2] = L"\\\\?\\";
                 const std::string file = TitleFolderIn(deep) + "\\" + name;
                 ASSERT_NE(MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, path + 4, MAX_PATH * 2 - 4), 0);
                 HANDLE handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                 ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError() << " " << file;
                 CloseHandle(handle);
                 longPathFiles.paths.push_back(path);
             }
             program_ = deep + "\\setup.exe";
             ASSERT_TRUE(CopyFileA(ProgramUnderTest("setup.exe").c_str(), program_.c_str(), FALSE));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        Start(__LINE__);
        HWND options = OpenOptions();
        ASSERT_NE(options, nullptr);
        player_->ConfirmOptions(options);
        // No question, no folder: the failure box at once.
        BoxInfo failed = player_->NextBox();
        ASSERT_NE(failed.window, nullptr) << running_->Describe();
        EXPECT_EQ(failed.text, kFailedText);
        EXPECT_EQ(failed.caption, "確認");
        // Under the box the install still runs: only 中断 is there.
        ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
        EXPECT_EQ(Text(IDC_INSTALL), "中断");
        ExpectButtons(__LINE__, {IDC_INSTALL}, {IDC_UNINSTALL, IDC_PLAY, IDC_BROWSE, IDC_README,
                                                IDC_MANUAL, IDCANCEL, IDC_EXIT});
        Answer(failed, IDOK);
        ASSERT_TRUE(WaitUntil([&] { return Text(IDC_INSTALL) == "インストール"; }));
        ExpectButtons(__LINE__, {IDC_INSTALL, IDC_BROWSE, IDCANCEL}, {IDC_UNINSTALL, IDC_PLAY});
        EXPECT_TRUE(ReadFolderFiles(kMakerTarget).empty());
        EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
        EXPECT_FALSE(FileExists(MakerFolderIn(CommonProgramsFolder())));
        PressButton(dialog_, IDCANCEL);
        EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
        End();
    }
}

TEST_F(SetupProgramTest, AnEarlierCopyInTheInstallFolderLosesOnlyWhatTheInstallWrote) {
    const std::string talk = g_installList[kTalkEntry];
    struct Case {
        const char* what;
        bool untickPict;
        std::string heldOnDisc;
        std::string readOnly;
        bool completes;
    };
    const Case cases[] = {
        // The executable is copied before the held file: it alone was
        // written, and it alone goes.
        {"CG unticked and a disc file held open", true, talk, "", false},
        {"a read-only readme", false, "", kReadme, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmulatedDrive disc('e', DRIVE_CDROM, g_volumeLabelList[0]);
        for (const std::string& name : {std::string(g_profileExecutable), kPict, talk, kReadme}) {
            disc.AddFile(InTitleFolder(name), 3000);
        }
        RemoveTree(kMakerTarget);
        MakeFolder(kMakerTarget);
        MakeFolder(kTarget);
        for (const std::string& name : {std::string(g_profileExecutable), kPict, talk, kReadme}) {
            MakeFile(kTarget + "\\" + name, 500, 40);
        }
        for (const std::string& name : UpdateOnlyNames()) MakeFile(kTarget + "\\" + name, 20, 41);
        for (const std::string& name : NamesInBothLists()) MakeFile(kTarget + "\\" + name, 30, 42);
        MakeFile(kTarget + "\\savedata.dat", 10, 43);
        if (!c.readOnly.empty()) {
            SetFileAttributesA((kTarget + "\\" + c.readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
        }
        FolderFiles expected = ReadFolderFiles(kTarget);
        if (c.completes) {
            for (const std::string& name : {std::string(g_profileExecutable), kPict, talk, kReadme}) {
                expected[name] = ReadBytes(kDiscFolder + "\\" + name);
            }
        } else {
            expected.erase(g_profileExecutable);
        }
        std::unique_ptr<HeldFile> held;
        if (!c.heldOnDisc.empty()) {
            held.reset(new HeldFile(kDiscFolder + "\\" + c.heldOnDisc, GENERIC_READ, 0));
        }

        Start(__LINE__);
        HWND options = OpenOptions();
        ASSERT_NE(options, nullptr);
        if (c.untickPict) PressButton(options, IDC_OPT_PICT);
        player_->ConfirmOptions(options);
        BoxInfo box = player_->WaitForInstallEnd();
        ASSERT_NE(box.window, nullptr) << "the install did not end; " << running_->Describe();
        EXPECT_EQ(box.text, c.completes ? "インストールが完了しました。" : kFailedText);
        Answer(box, IDOK);
        ASSERT_TRUE(player_->WaitUntilInstallEnded());
        EXPECT_TRUE(ReadFolderFiles(kTarget) == expected)
            << "the install folder does not hold what it should";
        if (c.completes) {
            EXPECT_EQ(GetFileAttributesA((kTarget + "\\" + kReadme).c_str()) & FILE_ATTRIBUTE_READONLY,
                      0u);
        }
        EXPECT_EQ(RecordKeyExists(g_profileKeyPath), c.completes);
        EXPECT_EQ(FileExists(ProgramGroupIn(CommonProgramsFolder())), c.completes);
        PressButton(dialog_, IDCANCEL);
        EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
        End();
        held.reset();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
        RemoveTree(MakerFolderIn(CommonProgramsFolder()));
    }
}

TEST_P(SetupOnAnyCodePageTest, AbortStopsALargeCopyAndCleansUp) {
    std::unique_ptr<EmulatedDrive> disc = SlowDisc();
    StartOnItsCodePage(__LINE__);
    StartInstall(__LINE__);
    ASSERT_NO_FATAL_FAILURE(WaitForTheCopy(__LINE__));
    EXPECT_EQ(Text(IDC_INSTALL), "中断");
    PressButton(dialog_, IDC_INSTALL);
    EXPECT_TRUE(WaitUntil([&] { return !Enabled(IDC_INSTALL); }));

    BoxInfo failed = WaitForBoxWithText(kFailedText);
    ASSERT_NE(failed.window, nullptr);
    EXPECT_EQ(failed.caption, "確認");
    EXPECT_EQ(failed.owner, dialog_);
    // The install has not ended while its box is open: nothing can be
    // started or ended under it.
    ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    ExpectButtons(__LINE__, {}, {IDC_INSTALL, IDC_UNINSTALL, IDC_PLAY, IDC_BROWSE, IDC_README,
                                 IDC_MANUAL, IDCANCEL, IDC_EXIT});
    EXPECT_FALSE(FileExists(kTarget + "\\" + kPict));
    EXPECT_FALSE(FileExists(kTarget + "\\" + g_profileExecutable));
    Answer(failed, IDOK);

    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_INSTALL) == "インストール"; }));
    ExpectButtons(__LINE__, {IDC_INSTALL, IDC_README, IDC_MANUAL, IDCANCEL, IDC_BROWSE, IDC_EXIT},
                  {IDC_UNINSTALL, IDC_PLAY});
    EXPECT_TRUE(FileExists(kTarget));  // the folders stay
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
    PressButton(dialog_, IDC_EXIT);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, NothingEndsTheProgramUnseenDuringTheCopy) {
    std::unique_ptr<EmulatedDrive> disc = SlowDisc();
    Start(__LINE__);
    StartInstall(__LINE__);
    ASSERT_NO_FATAL_FAILURE(WaitForTheCopy(__LINE__));
    // Another program's close, and a logoff that asks first: refused.
    ASSERT_NO_FATAL_FAILURE(ExpectCloseAndLogoffRefused(__LINE__, running_->Id(), dialog_));
    EXPECT_EQ(running_->WaitForExit(0), STILL_ACTIVE);
    EXPECT_EQ(Text(IDC_INSTALL), "中断");
    // A logoff that does not wait: the copy stops and is cleaned up as 中断
    // does, and the program ends.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HiddenMainWindow(running_->Id()), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                        SMTO_ABORTIFHUNG, 20000, &answer);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
    EXPECT_FALSE(FileExists(kTarget + "\\" + kPict)) << "the archive being copied stayed behind";
    EXPECT_FALSE(FileExists(kTarget + "\\" + g_profileExecutable));
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
}

TEST_F(SetupProgramTest, OneInstallAtATimeAndNoEndingUnderIt) {
    SourceBesideTheProgram();
    Start(__LINE__);
    HWND options = OpenOptions();
    ASSERT_NE(options, nullptr);
    player_->ConfirmOptions(options);
    // The worker waits at the folder question: no copy runs yet.
    BoxInfo question = WaitForBoxWithText(kTarget + "\nフォルダを作成します。\nよろしいですか？");
    ASSERT_NE(question.window, nullptr);
    ExpectButtons(__LINE__, {IDC_INSTALL}, {IDCANCEL, IDC_EXIT});
    PressButton(dialog_, IDC_INSTALL);  // neither an abort nor a second install
    PostMessageA(dialog_, WM_COMMAND, IDCANCEL, 0);  // as the Esc key sends it
    PostMessageA(dialog_, WM_COMMAND, IDC_EXIT, 0);
    ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    for (HWND window : ProcessDialogs(running_->Id())) {
        EXPECT_EQ(GetDlgItem(window, IDC_OPT_TYPE), nullptr);  // no options dialog
    }
    EXPECT_TRUE(IsWindowVisible(dialog_));
    EXPECT_EQ(running_->WaitForExit(0), STILL_ACTIVE);
    Answer(question, IDNO);
    BoxInfo notMade = WaitForBoxWithText(kTarget + " フォルダを作成できませんでした。");
    ASSERT_NE(notMade.window, nullptr);
    Answer(notMade, IDOK);
    BoxInfo failed = WaitForBoxWithText(kFailedText);  // the second box in a row
    ASSERT_NE(failed.window, nullptr);
    Answer(failed, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return Enabled(IDC_EXIT); }));
    PressButton(dialog_, IDC_EXIT);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, CancelInTheOptionsStartsNothing) {
    SourceBesideTheProgram();
    Start(__LINE__);
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "the Esc key" : "キャンセル");
        HWND options = OpenOptions();
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(WindowText(options), "インストールする項目の選択");
        if (escape) {
            ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == options; }));
            ASSERT_NO_FATAL_FAILURE(PressKey(__LINE__, options, VK_ESCAPE));
        } else {
            PressButton(options, IDC_OPT_CANCEL);
        }
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(options); })) << "the options dialog stayed";
        ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
        EXPECT_EQ(Text(IDC_INSTALL), "インストール");
        EXPECT_TRUE(Enabled(IDC_INSTALL));
        for (HWND window : ProcessDialogs(running_->Id())) EXPECT_FALSE(IsMessageBox(window));
        EXPECT_FALSE(FileExists(kMakerTarget));
    }
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, EnterDuringTheCopyDoesNotAbortIt) {
    std::unique_ptr<EmulatedDrive> disc = SlowDisc();
    Start(__LINE__);
    StartInstall(__LINE__);
    ASSERT_NO_FATAL_FAILURE(WaitForTheCopy(__LINE__));
    for (WPARAM key : {VK_RETURN, VK_SPACE}) {
        ASSERT_NO_FATAL_FAILURE(PressKey(__LINE__, dialog_, key));
        EXPECT_TRUE(Enabled(IDC_INSTALL)) << "a key aborted the copy";
        EXPECT_EQ(Text(IDC_INSTALL), "中断");
    }
    for (HWND window : ProcessDialogs(running_->Id())) EXPECT_FALSE(IsMessageBox(window));

    PressButton(dialog_, IDC_INSTALL);  // 中断 itself
    BoxInfo failed = WaitForBoxWithText(kFailedText);
    ASSERT_NE(failed.window, nullptr);
    Answer(failed, IDOK);
    // インストール is the default again: Enter installs.
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_INSTALL) == "インストール"; }));
    EXPECT_EQ(SendMessageA(dialog_, DM_GETDEFID, 0, 0), MAKELRESULT(IDC_INSTALL, DC_HASDEFID));
    ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    ASSERT_NO_FATAL_FAILURE(PressKey(__LINE__, dialog_, VK_RETURN));
    HWND options = WaitForOptions();
    ASSERT_NE(options, nullptr) << "Enter did not start an install";
    PressButton(options, IDC_OPT_CANCEL);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(options); }));
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_P(SetupOnAnyCodePageTest, UninstallRemovesTheTitle) {
    MakeFolder(MakerFolderIn(dir_.Path()));
    const std::string installed = InstallFolderIn(dir_.Path());
    MakeFolder(installed);
    MakeFile(installed + "\\" + kPict, 100);
    MakeFile(installed + "\\savedata.dat", 100);
    WriteInstalledRecord(installed);
    StartOnItsCodePage(__LINE__);
    ExpectButtons(__LINE__, {IDC_UNINSTALL, IDC_PLAY}, {IDC_INSTALL, IDC_BROWSE});
    EXPECT_EQ(Text(IDC_TARGET_PATH), kTarget);  // the label comes from the base folder
    ASSERT_NO_FATAL_FAILURE(Uninstall(__LINE__));
    EXPECT_FALSE(FileExists(installed + "\\" + kPict));
    EXPECT_TRUE(FileExists(installed + "\\savedata.dat"));
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, AnUninstallUnderTheRunningTitleSaysSoAndCanBeDoneAgain) {
    MakeFolder(MakerFolderIn(dir_.Path()));
    const std::string installed = InstallFolderIn(dir_.Path());
    MakeFolder(installed);
    for (const std::string& name : {std::string(g_profileExecutable), kPict, kReadme}) {
        MakeFile(installed + "\\" + name, 100);
    }
    WriteInstalledRecord(installed);
    const std::string group = ProgramGroupIn(CommonProgramsFolder());
    MakeFolder(MakerFolderIn(CommonProgramsFolder()));
    MakeFolder(group);
    const std::string links[] = {group + "\\" + g_profileTitle + ".lnk", group + "\\README.lnk"};
    for (const std::string& link : links) MakeFile(link, 10);
    Start(__LINE__);
    {
        // The running title holds its archive: reads and writes shared,
        // its deletion not.
        HeldFile title(installed + "\\" + kPict, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        const UninstallRun run = player_->Uninstall();
        EXPECT_EQ(run.question.text, kUninstallQuestion);
        const BoxInfo& failed = run.end;
        ASSERT_NE(failed.window, nullptr) << "the uninstall did not end; " << running_->Describe();
        EXPECT_EQ(failed.text,
                  "アンインストールが正常に行われませんでした。\nもう一度ご確認の上、アンインストールを行ってください。");
        EXPECT_EQ(failed.caption, "確認");
        EXPECT_EQ(failed.owner, nullptr);
        EXPECT_EQ(failed.buttons, std::vector<int>{IDOK});
        ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    }
    ExpectButtons(__LINE__, {IDC_UNINSTALL, IDC_PLAY}, {IDC_INSTALL, IDC_BROWSE});
    EXPECT_TRUE(FileExists(installed + "\\" + kPict));
    EXPECT_FALSE(FileExists(installed + "\\" + g_profileExecutable));
    EXPECT_TRUE(RecordKeyExists(g_profileKeyPath));
    for (const std::string& link : links) EXPECT_TRUE(FileExists(link)) << link;

    ASSERT_NO_FATAL_FAILURE(Uninstall(__LINE__));  // the title has ended: again
    EXPECT_FALSE(FileExists(installed + "\\" + kPict));
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
    EXPECT_FALSE(FileExists(group));
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, PlayWithAMissingExecutableStillEnds) {
    MakeFolder(MakerFolderIn(dir_.Path()));
    WriteInstalledRecord(MakerFolderIn(dir_.Path()));
    Start(__LINE__);
    PressButton(dialog_, IDC_PLAY);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, ManualOpensTheFileBesideTheSourceFolder) {
    EmulatedDrive disc('e', DRIVE_CDROM, g_volumeLabelList[0]);
    disc.AddFile(InTitleFolder(g_profileExecutable), 10);
    disc.AddFile("manual\\manual.html", 10);
    OpenRecorder recorder(".html");
    Start(__LINE__);
    PressButton(dialog_, IDC_MANUAL);
    std::vector<std::string> opened = recorder.Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("e:\\manual\\manual.html"), std::string::npos) << opened[0];
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, ReadmeComesFromTheSourceBeforeAnInstall) {
    EmulatedDrive disc('e', DRIVE_CDROM, g_volumeLabelList[0]);
    disc.AddFile(InTitleFolder(g_profileExecutable), 10);
    disc.AddFile(InTitleFolder(kReadme), 10);
    OpenRecorder recorder(".txt");
    Start(__LINE__);
    PressButton(dialog_, IDC_README);
    std::vector<std::string> opened = recorder.Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(kDiscFolder + "\\" + kReadme), std::string::npos) << opened[0];
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, BrowseChoosesAFolderOrADriveRoot) {
    Start(__LINE__);
    struct Case { std::vector<WPARAM> keys; std::string label; };
    const Case cases[] = {
        {{}, InstallFolderIn("C:\\Program Files")},  // the preselected folder
        {{VK_LEFT}, InstallFolderIn("C:")},           // its parent, the drive root
    };
    for (const Case& c : cases) {
        PressButton(dialog_, IDC_BROWSE);
        HWND picker = WaitForDialog(running_->Id(), [&](HWND window) {
            return window != dialog_ && FindWindowExA(window, nullptr, WC_TREEVIEWA, nullptr);
        });
        ASSERT_NE(picker, nullptr);
        HWND tree = FindWindowExA(picker, nullptr, WC_TREEVIEWA, nullptr);
        for (WPARAM key : c.keys) {
            PostMessageA(tree, WM_KEYDOWN, key, 0);
            ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
        }
        PostMessageA(picker, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitUntil([&] { return Text(IDC_TARGET_PATH) == c.label; }))
            << Text(IDC_TARGET_PATH);
    }
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, AFolderChosenOnCodePage1252IsShownAsItIsNamed) {
    // In "Café" the é (0xE9 in code page 1252) stands before a backslash;
    // read as code page 932 the two bytes would be one kanji.
    const std::wstring cafe = L"C:\\Caf\u00e9";
    RemoveDirectoryW(cafe.c_str());
    ASSERT_TRUE(CreateDirectoryW(cafe.c_str(), nullptr));
    struct FolderRemover {
        std::wstring folder;
        ~FolderRemover() { RemoveDirectoryW(folder.c_str()); }
    } remover{cafe};
    auto wide = [](const std::string& programText) {
        wchar_t text[MAX_PATH];
        MultiByteToWideChar(932, 0, programText.c_str(), -1, text, MAX_PATH);
        return std::wstring(text);
    };
    const std::wstring expected =
        cafe + L"\\" + wide(g_profileMaker) + L"\\" + wide(g_profileFolder);
    StartWith(__LINE__, ::StartProgram(program_, dir_.Path(), ProgramCodePage::kWestern));
    PressButton(dialog_, IDC_BROWSE);
    HWND picker = WaitForDialog(running_->Id(), [&](HWND window) {
        return window != dialog_ && FindWindowExA(window, nullptr, WC_TREEVIEWA, nullptr);
    });
    ASSERT_NE(picker, nullptr);
    // From the preselected c:\Program Files up to c:, then to its one
    // folder whose name begins with a C.
    HWND tree = FindWindowExA(picker, nullptr, WC_TREEVIEWA, nullptr);
    PostMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);
    ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    PostMessageA(tree, WM_CHAR, 'c', 1);  // a key press: repeated once
    ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    PostMessageA(picker, WM_COMMAND, IDOK, 0);
    auto label = [&] {
        wchar_t text[MAX_PATH] = {};
        GetWindowTextW(GetDlgItem(dialog_, IDC_TARGET_PATH), text, MAX_PATH);
        return std::wstring(text);
    };
    EXPECT_TRUE(WaitUntil([&] { return label() == expected; }))
        << "the label reads " << ::testing::PrintToString(label());
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, TooLittleSpaceShowsTwoBoxesInARow) {
    // k: is a 16 MiB drive of its own in the test prefix.
    NEED_SMALL_DRIVE();
    const uint64_t freeBytes = FilledSmallDrive::FreeBytes();
    ASSERT_LT(freeBytes >> 20, static_cast<uint64_t>(g_requiredMegabytes))
        << "the title needs less than the small drive has";
    const std::string freeMegabytes = std::to_string(freeBytes >> 20);
    SourceBesideTheProgram();
    Start(__LINE__);
    PressButton(dialog_, IDC_BROWSE);
    HWND picker = WaitForDialog(running_->Id(), [&](HWND window) {
        return window != dialog_ && FindWindowExA(window, nullptr, WC_TREEVIEWA, nullptr);
    });
    ASSERT_NE(picker, nullptr);
    // From the preselected c:\Program Files: up to c:, fold it, and down
    // past the drives d: to j: to k:.
    HWND tree = FindWindowExA(picker, nullptr, WC_TREEVIEWA, nullptr);
    std::vector<WPARAM> keys = {VK_LEFT, VK_LEFT};
    keys.insert(keys.end(), 8, VK_DOWN);
    for (WPARAM key : keys) {
        PostMessageA(tree, WM_KEYDOWN, key, 0);
        ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    }
    PostMessageA(picker, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_TARGET_PATH) == InstallFolderIn("K:"); }))
        << Text(IDC_TARGET_PATH);

    HWND options = OpenOptions();
    ASSERT_NE(options, nullptr);
    player_->ConfirmOptions(options);
    BoxInfo space = WaitForBoxWithText(
        "K:\\ ドライブの空き容量が足りません。\n今現在のドライブの容量は " + freeMegabytes +
        "Mです。\nインストールするには 約" + std::to_string(g_requiredMegabytes) + "Mの容量が必要です。");
    ASSERT_NE(space.window, nullptr);
    EXPECT_EQ(space.caption, "確認");
    Answer(space, IDOK);
    BoxInfo failed = WaitForBoxWithText(kFailedText);
    ASSERT_NE(failed.window, nullptr);
    EXPECT_EQ(failed.owner, dialog_);
    Answer(failed, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return Enabled(IDC_INSTALL) && Enabled(IDC_EXIT); }));
    EXPECT_FALSE(FileExists(MakerFolderIn("k:")));
    PressButton(dialog_, IDC_EXIT);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, TheUninstallQuestionCannotBeAnsweredByOtherButtons) {
    // The question has no owner, so the dialog's buttons stay clickable
    // beside it; none of them may end it as if it had been answered.
    struct Case { const char* what; int command; bool quitMessage; };
    const Case cases[] = {
        {"キャンセル", IDCANCEL, false},
        {"終了", IDC_EXIT, false},
        {"ゲーム開始", IDC_PLAY, false},
        {"the program's loop ended under the question", 0, true},
    };
    const std::string installed = InstallFolderIn(dir_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFolder(MakerFolderIn(dir_.Path()));
        MakeFolder(installed);
        MakeFile(installed + "\\" + g_profileExecutable, 100);
        MakeFile(installed + "\\" + kPict, 100);
        WriteInstalledRecord(installed);
        const FolderFiles before = ReadFolderFiles(installed);
        Start(__LINE__);
        PressButton(dialog_, IDC_UNINSTALL);
        BoxInfo box = WaitForBoxWithText(kUninstallQuestion);
        ASSERT_NE(box.window, nullptr);
        if (c.quitMessage) {
            PostThreadMessageA(GetWindowThreadProcessId(dialog_, nullptr), WM_QUIT, 0, 0);
        } else {
            PressButton(dialog_, c.command);
            ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
            EXPECT_TRUE(IsWindow(box.window)) << "the question was closed";
            EXPECT_EQ(running_->WaitForExit(0), STILL_ACTIVE);
            Answer(box, IDNO);
            // The uninstall command has returned: the next command is taken.
            ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
            PressButton(dialog_, IDCANCEL);
        }
        EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
        EXPECT_TRUE(ReadFolderFiles(installed) == before) << "files were removed";
        EXPECT_TRUE(RecordKeyExists(g_profileKeyPath));
        End();
    }
}

TEST_F(SetupProgramTest, NoInstallStartsWhileTheFolderPickerIsOpen) {
    Start(__LINE__);
    PressButton(dialog_, IDC_BROWSE);
    HWND picker = WaitForDialog(running_->Id(), [&](HWND window) {
        return window != dialog_ && FindWindowExA(window, nullptr, WC_TREEVIEWA, nullptr);
    });
    ASSERT_NE(picker, nullptr);
    PressButton(dialog_, IDC_INSTALL);
    ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    for (HWND window : ProcessDialogs(running_->Id())) {
        EXPECT_EQ(GetDlgItem(window, IDC_OPT_TYPE), nullptr) << "the options dialog opened";
    }
    HWND tree = FindWindowExA(picker, nullptr, WC_TREEVIEWA, nullptr);
    PostMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);  // up to the drive root
    ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages(__LINE__));
    PostMessageA(picker, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_TARGET_PATH) == InstallFolderIn("C:"); }))
        << Text(IDC_TARGET_PATH);
    EXPECT_EQ(Text(IDC_INSTALL), "インストール");
    EXPECT_TRUE(Enabled(IDC_INSTALL));
    EXPECT_FALSE(FileExists(MakerFolderIn("c:")));
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}

TEST_F(SetupProgramTest, ARecordWithoutAnAbsoluteFolderIsNoInstallation) {
    for (const std::string& dir : {std::string(), std::string(g_profileMaker) + "\\" + g_profileFolder,
                                   InstallFolderIn(dir_.Path()) + "\\..\\.."}) {
        SCOPED_TRACE(dir);
        WriteInstalledRecord(dir);
        Start(__LINE__);
        ExpectButtons(__LINE__, {IDC_INSTALL, IDC_BROWSE}, {IDC_UNINSTALL, IDC_PLAY});
        PressButton(dialog_, IDCANCEL);
        EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
        End();
    }
}

TEST_F(SetupProgramTest, EnterInstalls) {
    Start(__LINE__);
    EXPECT_EQ(Text(IDC_LABEL_WHITE), g_profileBanner);
    // The key goes where the keyboard sends it: to the control with the
    // focus, which the dialog gave to its first tab stop.
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    ASSERT_TRUE(WaitUntil([&] {
        return GetGUIThreadInfo(GetWindowThreadProcessId(dialog_, nullptr), &gui) &&
               gui.hwndFocus != nullptr;
    }));
    EXPECT_EQ(GetDlgCtrlID(gui.hwndFocus), IDC_INSTALL);
    PostMessageA(gui.hwndFocus, WM_KEYDOWN, VK_RETURN, 0);
    HWND options = WaitForOptions();
    ASSERT_NE(options, nullptr) << "Enter did not start an install";
    PressButton(options, IDC_OPT_CANCEL);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(options); }));
    PressButton(dialog_, IDCANCEL);
    EXPECT_EQ(running_->WaitForExit(), 0u) << running_->Describe();
}
