#include "app/session_end.h"

#include "app/app_texts.h"
#include "app/main_dialog.h"
#include "app/setup_commands.h"
#include "app/startup.h"
#include "app/update_command.h"
#include "engine/display_text.h"

namespace {

// How long a forced end waits for an install that is not copying (at its
// folder question, or writing the record) to get anywhere.
constexpr DWORD kNoCopyWaitMs = 4000;

}  // namespace

bool ProgramIsBusy() { return g_installRunning || g_updateRunning; }

BOOL AnswerQueryEndSession(HWND window) {
    if (!ProgramIsBusy()) return TRUE;
    const DisplayText reason = DisplayText::Program(g_updateRunning ? kBusyUpdating : kBusyInstalling);
    ShutdownBlockReasonCreate(window, reason.text);
    return FALSE;
}

void OnEndSession(bool ending) {
    if (!ending || !ProgramIsBusy()) return;
    if (g_installRunning && !g_installWorkDone) {
        // As 中断: the copy stops before its next file or block, and the
        // install takes away what it wrote.
        // A copy that runs stops within a block and its clean-up then asks
        // nothing, so that is waited for to its end, however busy the
        // machine; an install waiting at a question is not.
        const bool copying = g_engine.IsBusy();
        if (copying) g_engine.cancelState = kCancelRequested;
        // The install shows its progress through this thread's windows:
        // their messages are served while it is waited for.
        const DWORD start = GetTickCount();
        while (!g_installWorkDone && (copying || GetTickCount() - start < kNoCopyWaitMs)) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            Sleep(10);
        }
    }
    // An update is left as it is: its journal puts the title back at the
    // next start. Other threads end with the process, the engine after them.
    ExitProcess(0);
}

void AllowEndSession() {
    if (g_mainWindow != nullptr) ShutdownBlockReasonDestroy(g_mainWindow);
    if (g_mainDialog != nullptr) ShutdownBlockReasonDestroy(g_mainDialog);
}
