#include "app/setup_commands.h"

#include "app/app_texts.h"
#include "app/dialog_states.h"
#include "app/main_dialog.h"
#include "app/options_dialog.h"
#include "app/session_end.h"
#include "app/startup.h"
#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "engine/setup_engine.h"
#include "engine/shell_services.h"
#include "engine/text_rules.h"
#include "res/resource.h"

HANDLE g_workerThread = nullptr;
DWORD g_workerThreadId = 0;
std::atomic<bool> g_installRunning{false};
std::atomic<bool> g_installWorkDone{false};

DWORD WINAPI InstallWorker(void*) {
    HWND dialog = g_mainDialog;
    const bool installed = g_engine.RunInstall();
    g_installWorkDone = true;
    if (!installed) ShowMessage(dialog, kInstallFailed, kCaptionConfirm, MB_OK | MB_ICONWARNING);
    // The dialog's own thread enters the state that follows, so that no
    // command of the dialog runs between its buttons coming back and the
    // install counting as ended (終了 pressed at once would be ignored).
    PostMessageW(dialog, kInstallEndedMessage, installed ? 1 : 0, 0);
    ExitThread(0);
}

void OnInstallEnded(HWND dialog, bool installed) {
    g_installRunning = false;
    AllowEndSession();
    EnterState(dialog, installed ? DialogState::kInstallSucceeded : DialogState::kInstallFailed);
}

BOOL OnInstallCommand(HWND dialog) {
    if (g_engine.IsBusy()) {
        g_engine.cancelState = kCancelRequested;
        EnterState(dialog, DialogState::kAbortRequested);
        return TRUE;
    }
    // An install is under way but no copy runs (its questions, the record,
    // the shortcuts): there is nothing to abort and no second install.
    if (g_installRunning) return TRUE;

    DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_OPTIONS), g_mainDialog, OptionsDialogProc, 0);
    if (g_optionsResult == kOptionsCancelled) return TRUE;

    g_installRunning = true;
    g_installWorkDone = false;
    g_workerThread = CreateThread(nullptr, 0, InstallWorker, nullptr, 0, &g_workerThreadId);
    if (g_workerThread == nullptr) {
        g_workerThreadId = 0;
        g_installRunning = false;
        return FALSE;
    }
    EnterState(dialog, DialogState::kInstalling);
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
    RemoveTrailingBackslash(g_engine.installBase);
    ShowInstallPath(dialog);
}

void OnReadmeCommand() { g_engine.OpenReadme(); }

void OnUninstallCommand(HWND dialog) {
    if (!g_engine.RunUninstall()) return;
    g_engine.SetCopyRange(0, 0, kWholeListEnd);
    EnterState(dialog, DialogState::kUninstallSucceeded);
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
