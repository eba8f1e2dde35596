/*
 * Runs the title's update on a worker thread. The update and close buttons stay off meanwhile, and
 * g_updateRunning blocks a second start. The worker posts kUpdateEndedMessage when RunUpdate
 * returns, and the dialog's handler then clears the flag and ends the dialog.
 */
#include "app/update_command.h"

#include <initializer_list>

#include "app/app_texts.h"
#include "app/main_dialog.h"
#include "app/startup.h"
#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "res/resource.h"

std::atomic<bool> g_updateRunning{false};

namespace {

DWORD WINAPI UpdateWorker(void* parameter) {
    HWND dialog = static_cast<HWND>(parameter);
    g_engine.RunUpdate();
    PostMessageW(dialog, kUpdateEndedMessage, 0, 0);
    return 0;
}

void EnableUpdateButtons(HWND dialog, BOOL enabled) {
    for (int id : {IDC_UPDATE, IDCANCEL}) {
        HWND button = GetDlgItem(dialog, id);
        if (button != nullptr) EnableWindow(button, enabled);
    }
}

}  // namespace

void OnUpdateCommand(HWND dialog) {
    if (g_updateRunning) return;
    if (g_engine.installed == 0) {
        ShowMessage(dialog, kNotInstalled, kCaptionConfirm, MB_OK | MB_ICONWARNING);
        return;
    }
    g_updateRunning = true;
    EnableUpdateButtons(dialog, FALSE);
    DWORD threadId = 0;
    // The dialog goes to the thread as its parameter. The handle is closed at once, since nothing
    // waits on the thread.
    HANDLE thread = CreateThread(nullptr, 0, UpdateWorker, dialog, 0, &threadId);
    if (thread == nullptr) {
        // No thread to run it on: the update runs here, as it always could.
        UpdateWorker(dialog);
        return;
    }
    CloseHandle(thread);
}

// Before the main dialog exists, the status is dropped.
void ShowUpdateStatus(const char* text) {
    if (g_mainDialog != nullptr) ShowText(GetDlgItem(g_mainDialog, IDC_PROMPT), text);
}
