// The setup layout's states and what each one sets: which buttons are
// enabled, the caption of インストール and the default button. Each state
// is written once, in dialog_states.cpp, and entered on the dialog's own
// thread wherever the dialog reaches it. The update layout has none of
// these buttons, so entering a state changes nothing there.
#ifndef APP_DIALOG_STATES_H
#define APP_DIALOG_STATES_H

#include <windows.h>

enum class DialogState {
    kStartNotInstalled,  // the dialog opens and no installation record was found
    kStartInstalled,     // the dialog opens over an installed title
    kInstalling,         // the install worker runs; インストール reads 中断
    kAbortRequested,     // 中断 was pressed; the copy is stopping
    kInstallSucceeded,
    kInstallFailed,      // failed or aborted, after the failure box
    kUninstallSucceeded,
    kCount,  // no state: the number of states, one row each in dialog_states.cpp
};

void EnterState(HWND dialog, DialogState state);

#endif
