// The file-name layer, and a title whose files have Japanese names taken
// through install, update and uninstall by the engine's own operations.
// The program runs twice: on code page 932 and, as on a Western Windows,
// on 1252, where the lists' code page 932 bytes read as other letters
// unless each part of a path is turned by its own code page.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file_name.h"
#include "engine/setup_engine.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

// Files made and read by their UTF-16 names, whatever the code page.
void MakeWideFile(const std::wstring& path, size_t bytes, char fill) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot make a file";
    const std::string data(bytes, fill);
    DWORD written = 0;
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
}

std::string WideFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string data(1 << 16, '\0');
    DWORD read = 0;
    ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &read, nullptr);
    CloseHandle(file);
    data.resize(read);
    return data;
}

std::wstring Wide(const std::string& ansi) {
    wchar_t text[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, text, MAX_PATH);
    return text;
}

// The target a shortcut file leads to, read through IShellLinkW.
std::wstring ShortcutTarget(const std::wstring& linkFile) {
    CoInitialize(nullptr);
    std::wstring target;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // By the item list the link keeps: Wine's GetPath gives its
            // copy of the path in the ANSI code page.
            wchar_t path[MAX_PATH] = {};
            LPITEMIDLIST items = nullptr;
            if (SUCCEEDED(file->Load(linkFile.c_str(), STGM_READ)) &&
                SUCCEEDED(link->GetIDList(&items)) && SHGetPathFromIDListW(items, path)) {
                target = path;
            }
            CoTaskMemFree(items);
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return target;
}

}  // namespace

TEST(FileName, RunsOnTheAnsiCodePageItWasGiven) {
    // The tests' prefix runs on 932 unless another code page is asked for.
    const char* expected = getenv("KIT_EXPECTED_ACP");
    EXPECT_EQ(GetACP(), expected != nullptr ? static_cast<UINT>(atoi(expected)) : 932u);
}

TEST(FileName, EachPartIsReadInItsOwnCodePage) {
    FileName name;
    // 表 in code page 932 ends in 0x5C; in 1252 the same bytes are "•\".
    ASSERT_TRUE(name.Join({SystemPart("c:\\Games"), TitlePart("\x95\x5c.pac")}, L".~new"));
    EXPECT_EQ(std::wstring(name.text), L"c:\\Games\\表.pac.~new");
    // é in 1252; in 932 a lead byte with nothing after it.
    if (GetACP() == 1252) {
        ASSERT_TRUE(name.Join({SystemPart("c:\\Caf\xe9")}));
        EXPECT_EQ(std::wstring(name.text), L"c:\\Caf\u00e9");
    } else {
        EXPECT_FALSE(name.Join({SystemPart("c:\\Caf\xe9")}));
    }
    // No folder is no path: "\pict.pac" would be the current drive's root.
    EXPECT_FALSE(name.Join({SystemPart(""), TitlePart("pict.pac")}));
    // A lone lead byte is no text of code page 932: no name, not a cut one.
    EXPECT_FALSE(name.Join({SystemPart("c:\\Games"), TitlePart("\x95")}));
    EXPECT_FALSE(name.Named());
    // 259 characters fit a path, 260 do not.
    const std::string deep(255, 'd');
    EXPECT_TRUE(name.Join({SystemPart("c:"), TitlePart(deep.c_str())}, L"x"));
    EXPECT_FALSE(name.Join({SystemPart("c:"), TitlePart(deep.c_str())}, L"xy"));
}

TEST(FileName, ATitleWithJapaneseFileNamesInstallsUpdatesAndUninstalls) {
    RecordKeyGuard guard;
    ScratchDir root;
    OpenDialog dialog;
    // Three archives and the readme under Japanese names (音声, 表紙: a
    // trail byte 0x5C; ボイス), the rest of the lists as they are.
    std::vector<const char*> installNames;
    for (int i = 0; g_installList[i] != nullptr; ++i) installNames.push_back(g_installList[i]);
    installNames.push_back(nullptr);
    installNames[0] = g_profileExecutable;
    installNames[kPictEntry] = "音声.pac";
    installNames[kTalkEntry] = "表紙.pac";
    installNames[kTuneEntry] = "ボイス.pac";
    installNames[kReadmeEntry] = "読んでね.txt";
    const std::vector<std::wstring> japanese = {L"音声.pac", L"表紙.pac", L"ボイス.pac",
                                                L"読んでね.txt"};
    const std::wstring source = Wide(root / "disc");
    const std::wstring target = Wide(InstallFolderIn(root / "Games"));
    MakeFolder(root / "disc");
    MakeFolder(root / "Games");
    MakeWideFile(source + L"\\" + Wide(g_profileExecutable), 100, 'e');
    for (const std::wstring& name : japanese) MakeWideFile(source + L"\\" + name, 3000, 'o');

    SetupEngine engine;
    engine.installFiles = engine.CopyList(engine.installFiles, installNames.data());
    const char* none[] = {nullptr};
    engine.updateFiles = engine.CopyList(engine.updateFiles, none);
    strcpy(engine.makerName, g_profileMaker);
    strcpy(engine.titleName, g_profileTitle);
    strcpy(engine.sourceFolder, g_profileFolder);
    strcpy(engine.sourceDir, (root / "disc").c_str());
    strcpy(engine.installBase, (root / "Games").c_str());
    engine.SetProgressCtrl(1005);
    engine.SetRequiredMegabytes(1);
    {
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine.RunInstall());
    }
    for (const std::wstring& name : japanese) {
        EXPECT_EQ(WideFileBytes(target + L"\\" + name), std::string(3000, 'o')) << "installed";
    }
    const std::wstring group = Wide(ProgramGroupIn(CommonProgramsFolder()));
    EXPECT_EQ(ShortcutTarget(group + L"\\README.lnk"), target + L"\\読んでね.txt");

    // The update folder beside "the program": new bytes for two of them.
    const std::wstring updates = Wide(TitleFolderIn(root.Path()));
    MakeFolder(TitleFolderIn(root.Path()));
    MakeWideFile(updates + L"\\音声.pac", 4000, 'n');
    MakeWideFile(updates + L"\\表紙.pac", 5000, 'n');
    strcpy(engine.sourceDir, root.Path().c_str());
    {
        MessageBoxCatcher catcher;
        engine.UpdateFromSourceDir();
        ASSERT_EQ(catcher.Boxes().size(), 1u);
        // The box is read back in the ANSI code page: 1252 has no kana.
        if (GetACP() == 932) {
            EXPECT_EQ(catcher.Boxes()[0].text, "アップデートが完了しました。");
        }
    }
    EXPECT_EQ(WideFileBytes(target + L"\\音声.pac"), std::string(4000, 'n'));
    EXPECT_EQ(WideFileBytes(target + L"\\表紙.pac"), std::string(5000, 'n'));
    EXPECT_EQ(WideFileBytes(target + L"\\ボイス.pac"), std::string(3000, 'o'));

    {
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine.RunUninstall());
        if (GetACP() == 932) {
            EXPECT_EQ(catcher.Boxes().back().text, "アンインストールが完了しました。");
        }
    }
    for (const std::wstring& name : japanese) {
        EXPECT_EQ(GetFileAttributesW((target + L"\\" + name).c_str()), INVALID_FILE_ATTRIBUTES)
            << "left after the uninstall";
    }
    EXPECT_FALSE(RecordKeyExists(g_profileKeyPath));
    RemoveTree(MakerFolderIn(CommonProgramsFolder()));
}

// A maker's name with a letter that code page 932 and the ANSI code page
// both have (° is 0x81 0x8B in 932, 0xB0 in 1252): the program group is
// made, its shortcuts saved in it and taken away with it, on either.
TEST(FileName, AMakerNameOutsideAsciiGetsItsProgramGroup) {
    RecordKeyGuard guard;
    ScratchDir root;
    OpenDialog dialog;
    // The title's lists; only the executable is on the disc.
    std::vector<const char*> installNames;
    for (int i = 0; g_installList[i] != nullptr; ++i) installNames.push_back(g_installList[i]);
    installNames.push_back(nullptr);
    installNames[0] = g_profileExecutable;
    MakeFolder(root / "disc");
    MakeFolder(TitleFolderIn(root / "disc"));
    MakeFile(TitleFolderIn(root / "disc") + "\\" + g_profileExecutable, 100, 1);
    MakeFolder(root / "Games");

    SetupEngine engine;
    engine.installFiles = engine.CopyList(engine.installFiles, installNames.data());
    const char* none[] = {nullptr};
    engine.updateFiles = engine.CopyList(engine.updateFiles, none);
    strcpy(engine.makerName, "Selvane°");
    strcpy(engine.titleName, g_profileTitle);
    strcpy(engine.sourceFolder, g_profileFolder);
    strcpy(engine.sourceDir, TitleFolderIn(root / "disc").c_str());
    strcpy(engine.installBase, (root / "Games").c_str());
    engine.SetProgressCtrl(1005);
    engine.SetRequiredMegabytes(1);
    const std::wstring makerGroup = Wide(CommonProgramsFolder()) + L"\\Selvane\u00b0";
    wchar_t title[MAX_PATH];
    MultiByteToWideChar(932, 0, g_profileTitle, -1, title, MAX_PATH);
    const std::wstring link = makerGroup + L"\\" + title + L"\\" + title + L".lnk";
    {
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine.RunInstall());
    }
    wchar_t executable[MAX_PATH];
    MultiByteToWideChar(932, 0, g_profileExecutable, -1, executable, MAX_PATH);
    EXPECT_EQ(ShortcutTarget(link),
              Wide(root / "Games") + L"\\Selvane\u00b0\\" + Wide(g_profileFolder) + L"\\" + executable);
    {
        MessageBoxCatcher catcher(IDYES);
        ASSERT_TRUE(engine.RunUninstall());
    }
    EXPECT_EQ(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES) << "left after the uninstall";
    EXPECT_EQ(GetFileAttributesW(makerGroup.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the group left after the uninstall";
    DeleteFileW(link.c_str());
    RemoveDirectoryW((makerGroup + L"\\" + title).c_str());
    RemoveDirectoryW(makerGroup.c_str());
}
