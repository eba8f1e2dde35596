// Shell services against the prefix's real shell: shortcut files read back
// through IShellLinkA, COM left as it was found, launching, and the real
// folder picker driven from a hook.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/setup_engine.h"
#include "engine/shell_services.h"
#include "tests/support/files.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

struct LinkContents {
    bool read = false;
    std::string path, workingFolder, description, arguments;
    WORD hotkey = 0xFFFF;
};

LinkContents ReadLink(const std::string& file) {
    LinkContents contents;
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IShellLinkA, reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(persist->Load(wide, STGM_READ))) {
            char text[MAX_PATH] = {};
            link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
            contents.path = text;
            text[0] = '\0';
            link->GetWorkingDirectory(text, sizeof text);
            contents.workingFolder = text;
            text[0] = '\0';
            link->GetDescription(text, sizeof text);
            contents.description = text;
            text[0] = '\0';
            link->GetArguments(text, sizeof text);
            contents.arguments = text;
            link->GetHotkey(&contents.hotkey);
            contents.read = true;
        }
    }
    if (persist) persist->Release();
    if (link) link->Release();
    CoUninitialize();
    return contents;
}

DWORD WINAPI RunBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// ShowCommand of the shell link header: 4 bytes at offset 60.
int StoredShowCommand(const std::string& file) {
    std::vector<char> bytes = ReadBytes(file);
    if (bytes.size() < 64) return -1;
    int value = 0;
    memcpy(&value, bytes.data() + 60, 4);
    return value;
}

// A configured engine whose program group goes under the maker's folder in
// the all-users Programs folder; the group is removed afterwards.
class ShortcutTest : public ::testing::Test {
protected:
    SetupEngine engine_;
    ScratchDir installed_;
    std::string makerFolder_ = MakerFolderIn(CommonProgramsFolder());
    std::string group_ = ProgramGroupIn(CommonProgramsFolder());
    std::string titleLink_ = std::string(g_profileTitle) + ".lnk";

    void SetUp() override {
        ASSERT_FALSE(FileExists(makerFolder_)) << "left over from an earlier run";
        // The entries up to the uninstaller: every file a shortcut leads to.
        const char* names[kUninstallerEntry + 2];
        for (int k = 0; k <= kUninstallerEntry; ++k) names[k] = g_installList[k];
        names[kExecutableEntry] = g_profileExecutable;
        names[kUninstallerEntry + 1] = nullptr;
        engine_.installFiles = engine_.CopyList(engine_.installFiles, names);
        strcpy(engine_.makerName, g_profileMaker);
        strcpy(engine_.titleName, g_profileTitle);
        strcpy(engine_.installDir, installed_.Path().c_str());
        for (int k = 0; k <= kUninstallerEntry; ++k) MakeFile(installed_ / names[k], 10);
    }
    void TearDown() override { RemoveTree(makerFolder_); }
};

}  // namespace

TEST_F(ShortcutTest, ProgramGroupHoldsThreeLinksIntoTheInstallation) {
    ASSERT_TRUE(engine_.CreateShortcuts(1));
    EXPECT_EQ(std::string(engine_.shellFolder), CommonProgramsFolder());
    struct Expected { std::string file; std::string target; };
    const Expected links[] = {
        {titleLink_, g_profileExecutable},
        {"README.lnk", g_installList[kReadmeEntry]},
        {"アンインストール.lnk", g_installList[kUninstallerEntry]},
    };
    for (const Expected& link : links) {
        SCOPED_TRACE(link.file);
        LinkContents contents = ReadLink(group_ + "\\" + link.file);
        ASSERT_TRUE(contents.read);
        EXPECT_EQ(contents.path, installed_ / link.target);
        EXPECT_EQ(contents.workingFolder, installed_.Path());
        // The show command as stored in the file's header (Wine's loader
        // hands back SW_SHOWNORMAL for any stored value it does not use).
        EXPECT_EQ(StoredShowCommand(group_ + "\\" + link.file), SW_SHOW);
        EXPECT_EQ(contents.description, "");
        EXPECT_EQ(contents.arguments, "");
        EXPECT_EQ(contents.hotkey, 0);
    }
    // An existing group and existing links are simply written again.
    EXPECT_TRUE(engine_.CreateShortcuts(1));
}

TEST_F(ShortcutTest, OnlyFilesThatAreInstalledGetAShortcut) {
    // A small install copies entries 0 to 10: no uninstaller, so no
    // shortcut that would lead nowhere, and the others as always.
    DeleteFileA((installed_ / g_installList[kUninstallerEntry]).c_str());
    ASSERT_TRUE(engine_.CreateShortcuts(1));
    EXPECT_TRUE(ReadLink(group_ + "\\" + titleLink_).read);
    EXPECT_TRUE(ReadLink(group_ + "\\README.lnk").read);
    EXPECT_FALSE(FileExists(group_ + "\\アンインストール.lnk"));
}

TEST_F(ShortcutTest, WhichFolderSelectsTheStartMenuOrNothing) {
    EXPECT_FALSE(engine_.CreateShortcuts(2));
    EXPECT_STREQ(engine_.shellFolder, "");
    EXPECT_FALSE(FileExists(makerFolder_));
    EXPECT_FALSE(engine_.CreateShortcuts(-1));

    char startMenu[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, startMenu, CSIDL_COMMON_STARTMENU, FALSE));
    ASSERT_TRUE(engine_.CreateShortcuts(0));
    EXPECT_STREQ(engine_.shellFolder, startMenu);
    EXPECT_TRUE(ReadLink(ProgramGroupIn(startMenu) + "\\README.lnk").read);
    RemoveTree(MakerFolderIn(startMenu));
}

TEST_F(ShortcutTest, AFailedLinkStopsTheRest) {
    MakeFolder(makerFolder_);
    MakeFolder(group_);
    MakeFolder(group_ + "\\README.lnk");  // a folder where the link should go
    EXPECT_FALSE(engine_.CreateShortcuts(1));
    EXPECT_TRUE(ReadLink(group_ + "\\" + titleLink_).read);
    EXPECT_FALSE(FileExists(group_ + "\\アンインストール.lnk"));
}

TEST_F(ShortcutTest, ComIsLeftAsTheThreadHadIt) {
    // A thread whose COM is already multithreaded: CoInitialize fails with a
    // changed mode, the link is still made, and COM is not torn down.
    HRESULT before = S_OK, after = S_OK;
    bool made = false;
    std::function<void()> body = [&] {
        before = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        made = engine_.CreateShortcut(group_.c_str(), engine_.installDir, g_profileExecutable, "x");
        after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // S_FALSE: still initialised
        CoUninitialize();
        CoUninitialize();
    };
    MakeFolder(makerFolder_);
    MakeFolder(group_);
    HANDLE thread = CreateThread(nullptr, 0, RunBody, &body, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, 30000);
    CloseHandle(thread);
    EXPECT_EQ(before, S_OK);
    EXPECT_TRUE(made);
    EXPECT_EQ(after, S_FALSE);

    // A thread that had COM already: one level is taken and given back.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_TRUE(engine_.CreateShortcut(group_.c_str(), engine_.installDir,
                                       g_installList[kUninstallerEntry], "y"));
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
}

TEST(LaunchTitle, AMissingExecutableStillCountsAndMovesTheCurrentFolder) {
    ScratchDir installDir;
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    SetupEngine engine;
    const char* names[] = {g_profileExecutable, nullptr};
    engine.installFiles = engine.CopyList(engine.installFiles, names);
    strcpy(engine.installDir, installDir.Path().c_str());
    EXPECT_TRUE(engine.LaunchTitle());
    char now[MAX_PATH];
    GetCurrentDirectoryA(sizeof now, now);
    EXPECT_EQ(lstrcmpiA(now, installDir.Path().c_str()), 0) << now;
    SetCurrentDirectoryA(previous);
    EXPECT_TRUE(LaunchFile((installDir / "missing\\manual.html").c_str(), ""));
}

TEST(OpenReadme, NeedsAFolderToOpenItFrom) {
    ScratchDir source;
    SetupEngine engine;
    // Neither installed nor a source found: an empty folder would name the
    // current drive's root.
    EXPECT_FALSE(engine.OpenReadme());
    snprintf(engine.sourceDir, sizeof engine.sourceDir, "%s", source.Path().c_str());
    EXPECT_TRUE(engine.OpenReadme());
    engine.installed = 1;  // installed, but the record named no folder
    EXPECT_FALSE(engine.OpenReadme());
}

TEST(SpecialFolderPath, GivesTheShellsPathOrNothing) {
    char path[MAX_PATH] = "junk";
    EXPECT_TRUE(SpecialFolderPath(CSIDL_COMMON_PROGRAMS, path, sizeof path));
    EXPECT_EQ(std::string(path), CommonProgramsFolder());
    char tiny[4] = "abc";
    EXPECT_FALSE(SpecialFolderPath(CSIDL_COMMON_PROGRAMS, tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

namespace {

// Drives the folder picker from a thread-local CBT hook: each time the
// picker (or a box over it) becomes active, the next step runs.
std::vector<std::function<void(HWND)>> g_pickerSteps;
size_t g_nextStep = 0;
HHOOK g_pickerHook = nullptr;
std::vector<BoxInfo> g_pickerBoxes;

LRESULT CALLBACK DrivePicker(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (IsMessageBox(window)) {
            g_pickerBoxes.push_back(ReadMessageBox(window));
            AnswerBox(window, IDOK);
        } else if (IsDialogWindow(window) && g_nextStep < g_pickerSteps.size()) {
            g_pickerSteps[g_nextStep++](window);
        }
    }
    return CallNextHookEx(g_pickerHook, code, wParam, lParam);
}

int RunPicker(char* buffer, size_t size, int kind, int trailing,
              std::vector<std::function<void(HWND)>> steps) {
    g_pickerSteps = std::move(steps);
    g_nextStep = 0;
    g_pickerBoxes.clear();
    g_pickerHook = SetWindowsHookExA(WH_CBT, DrivePicker, nullptr, GetCurrentThreadId());
    FolderBrowser browser;
    browser.Init(GetModuleHandleA(nullptr), nullptr);
    int result = browser.Browse(buffer, size, kind, trailing);
    UnhookWindowsHookEx(g_pickerHook);
    return result;
}

void PressOk(HWND picker) { PostMessageA(picker, WM_COMMAND, IDOK, 0); }
void PressCancel(HWND picker) { PostMessageA(picker, WM_COMMAND, IDCANCEL, 0); }

bool HasChildText(HWND window, const std::string& text) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (WindowText(child) == text) return true;
    }
    return false;
}

}  // namespace

TEST(FolderPicker, CancelKeepsTheBuffer) {
    char buffer[260] = "c:\\windows";
    bool titled = false;
    EXPECT_EQ(RunPicker(buffer, sizeof buffer, 0, 0, {[&](HWND picker) {
                  titled = HasChildText(picker, "フォルダを選択してください");
                  PressCancel(picker);
              }}),
              0);
    EXPECT_STREQ(buffer, "c:\\windows");
    EXPECT_TRUE(titled);
}

TEST(FolderPicker, ConfirmingTakesThePreselectedFolder) {
    struct Case { const char* start; int trailing; const char* chosen; };
    const Case cases[] = {
        {"c:\\windows", 0, "C:\\windows"},
        {"c:\\windows", 1, "C:\\windows\\"},
        {"c:\\", 1, "C:\\"},  // a root already ends with its backslash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        char buffer[260];
        strcpy(buffer, c.start);
        EXPECT_EQ(RunPicker(buffer, sizeof buffer, 0, c.trailing, {PressOk}), 1);
        EXPECT_EQ(lstrcmpiA(buffer, c.chosen), 0) << buffer;
    }
}

TEST(FolderPicker, AChoiceThatDoesNotFitOrHasNoPathKeepsTheBuffer) {
    char tiny[11];
    strcpy(tiny, "c:\\windows");  // with its trailing backslash the path needs 12 bytes
    EXPECT_EQ(RunPicker(tiny, sizeof tiny, 0, 1, {PressOk}), 0);
    EXPECT_STREQ(tiny, "c:\\windows");

    char buffer[260] = "c:\\windows";
    EXPECT_EQ(RunPicker(buffer, sizeof buffer, 0, 0, {[](HWND picker) {
                  LPITEMIDLIST computer = nullptr;
                  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
                  SendMessageA(picker, BFFM_SETSELECTIONA, FALSE,
                               reinterpret_cast<LPARAM>(computer));
                  CoTaskMemFree(computer);
                  PressOk(picker);
              }}),
              0);
    EXPECT_STREQ(buffer, "c:\\windows");
}

TEST(FolderPicker, AFolderTheCodePageCannotWriteIsRefused) {
    ScratchDir dir;
    UnwritableNameFolder zoe(dir.Path(), L"Zo\u00eb");
    // The picker opens on the folder by its short name and hands back its
    // real one, which code page 932 cannot write.
    char buffer[260];
    strcpy(buffer, zoe.Short().c_str());
    EXPECT_EQ(RunPicker(buffer, sizeof buffer, 0, 0, {PressOk}), 0);
    EXPECT_EQ(std::string(buffer), zoe.Short());
    ASSERT_EQ(g_pickerBoxes.size(), 1u);
    EXPECT_EQ(g_pickerBoxes[0].caption, "Error");
    EXPECT_EQ(g_pickerBoxes[0].text, "不正なフォルダです");
}

TEST(FolderPicker, AnInvalidFolderIsRefusedAndThePickerStaysOpen) {
    // Wine's picker does not validate a typed folder itself, so the
    // callback is given the picker's notification directly, with a real
    // window standing for the picker.
    HWND picker = CreateWindowExA(0, "STATIC", "picker", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    MessageBoxCatcher catcher;
    char typed[] = "q:\\no\\such\\folder";
    EXPECT_EQ(BrowseCallback(picker, BFFM_VALIDATEFAILEDA, reinterpret_cast<LPARAM>(typed), 0), 1);
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].caption, "Error");
    EXPECT_EQ(catcher.Boxes()[0].text, "不正なフォルダです");
    EXPECT_EQ(catcher.Boxes()[0].owner, picker);
    EXPECT_FALSE(catcher.Boxes()[0].warningIcon);
    EXPECT_EQ(catcher.Boxes()[0].buttons, std::vector<int>{IDOK});
    EXPECT_EQ(BrowseCallback(picker, BFFM_SELCHANGED, 0, 0), 0);
    DestroyWindow(picker);
}
