#include "app/setup_commands.h"

#include <cstring>

#include "app/app_texts.h"
#include "app/main_dialog.h"
#include "app/options_dialog.h"
#include "app/startup.h"
#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "engine/text_rules.h"
#include "res/resource.h"

HANDLE g_workerThread = nullptr;
DWORD g_workerThreadId = 0;
std::atomic<bool> g_installRunning{false};

namespace {

void Enable(HWND dialog, std::initializer_list<int> ids, bool enabled) {
    for (int id : ids) EnableWindow(GetDlgItem(dialog, id), enabled);
}

}  // namespace

DWORD WINAPI InstallWorker(void*) {
    HWND dialog = g_mainDialog;
    // IDC_INSTALL stays enabled as the abort button. Ending the program is
    // not offered while the engine's threads run.
    Enable(dialog, {IDC_UNINSTALL, IDC_PLAY, IDC_README, IDC_MANUAL, IDCANCEL, IDC_BROWSE, IDC_EXIT},
           false);
    if (g_engine.RunInstall()) {
        Enable(dialog, {IDC_INSTALL}, false);
        Enable(dialog, {IDC_UNINSTALL, IDC_PLAY, IDC_README, IDC_MANUAL, IDCANCEL, IDC_EXIT}, true);
    } else {
        ShowMessage(dialog, kInstallFailed, kCaptionConfirm, MB_OK | MB_ICONWARNING);
        Enable(dialog, {IDC_INSTALL, IDC_README, IDC_MANUAL, IDCANCEL, IDC_BROWSE, IDC_EXIT}, true);
    }
    ShowText(GetDlgItem(dialog, IDC_INSTALL), kInstallCaption);
    // インストール is the default button again and, where it is enabled,
    // has the focus, as when the dialog opened; otherwise the next button
    // that is.
    SendMessageW(dialog, DM_SETDEFID, IDC_INSTALL, 0);
    HWND install = GetDlgItem(dialog, IDC_INSTALL);
    if (IsWindowEnabled(install)) {
        PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(install), TRUE);
    } else {
        PostMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
    }
    g_installRunning = false;
    ExitThread(0);
}

BOOL OnInstallCommand(HWND dialog) {
    if (g_engine.IsBusy()) {
        g_engine.cancelState = kCancelRequested;
        EnableWindow(GetDlgItem(dialog, IDC_INSTALL), FALSE);
        return TRUE;
    }
    // An install is under way but no copy runs (its questions, the record,
    // the shortcuts): there is nothing to abort and no second install.
    if (g_installRunning) return TRUE;

    DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_OPTIONS), g_mainDialog, OptionsDialogProc, 0);
    if (g_optionsResult == kOptionsCancelled) return TRUE;

    g_installRunning = true;
    g_workerThread = CreateThread(nullptr, 0, InstallWorker, nullptr, 0, &g_workerThreadId);
    if (g_workerThread == nullptr) {
        g_workerThreadId = 0;
        g_installRunning = false;
        return FALSE;
    }
    ShowText(GetDlgItem(dialog, IDC_INSTALL), kAbortCaption);
    // While the install runs, Enter or a stray key must not abort it: no
    // button is the default (Enter then sends IDOK, which this dialog has
    // no use for), and the focus leaves 中断, which acts only when pressed
    // itself, for the progress bar, where keys do nothing (the dialog
    // gives it back there after a box).
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    SetFocus(GetDlgItem(dialog, IDC_PROGRESS));
    return TRUE;
}

void OnPlayCommand(HWND dialog) {
    if (g_engine.LaunchTitle()) {
        EndDialog(dialog, 2);
        PostQuitMessage(0);
    }
}

void OnBrowseCommand(HWND dialog) {
    g_folderBrowser.Browse(g_engine.installBase, sizeof g_engine.installBase, 0, 0);
    // A drive root ("D:\") is kept without its backslash, so the install
    // path joins as "D:\maker\...".
    if (strlen(g_engine.installBase) == 3) g_engine.installBase[2] = '\0';
    ShowInstallPath(dialog);
}

void OnReadmeCommand() { g_engine.OpenReadme(); }

void OnUninstallCommand(HWND dialog) {
    if (!g_engine.RunUninstall()) return;
    g_engine.SetCopyRange(0, 0, 9999);
    EnableWindow(GetDlgItem(dialog, IDC_INSTALL), TRUE);
    EnableWindow(GetDlgItem(dialog, IDC_UNINSTALL), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_PLAY), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_BROWSE), TRUE);
}

bool ManualPath(const char* sourceDir, char* path, size_t pathBytes) {
    char folder[kLongTextBytes];
    // No source found: an empty folder would mean the current drive's root.
    if (sourceDir[0] == '\0' || !CopyText(folder, sizeof folder, sourceDir)) return false;
    CutAtLastBackslash(folder);  // a folder without one is used whole
    return JoinPath(path, pathBytes, {folder}, kManualPath);
}

void OnManualCommand() {
    char sourceDir[kLongTextBytes];
    g_engine.GetSourceDir(sourceDir, sizeof sourceDir);
    char path[kLongTextBytes];
    if (ManualPath(sourceDir, path, sizeof path)) LaunchFile(path, "");
}
