#include "app/dialog_states.h"

#include "app/app_texts.h"
#include "engine/display_text.h"
#include "res/resource.h"

namespace {

enum Switch : unsigned char { kKeep, kOn, kOff };

// One row a state. Buttons in the order of the columns; a caption or a
// default button of null or 0 is left as it is. The default IDOK is no
// button: Enter then sends a command the dialog ignores.
struct StateRow {
    Switch install, uninstall, play, browse, readme, manual, cancel, exit;
    const char* installCaption;
    int defaultButton;
};

constexpr int kButtons[] = {IDC_INSTALL, IDC_UNINSTALL, IDC_PLAY,  IDC_BROWSE,
                            IDC_README,  IDC_MANUAL,    IDCANCEL, IDC_EXIT};

// While an install runs, ending the program is not offered: its threads
// use the engine that the end of the program releases.
const StateRow kRows[] = {
    //                    inst   uninst play   browse readme manual cancel exit
    /* start, none */    {kOn,   kOff,  kOff,  kOn,   kKeep, kKeep, kKeep, kKeep, nullptr, 0},
    /* start, installed*/{kOff,  kOn,   kOn,   kOff,  kKeep, kKeep, kKeep, kKeep, nullptr, 0},
    /* installing */     {kOn,   kOff,  kOff,  kOff,  kOff,  kOff,  kOff,  kOff,  kAbortCaption, IDOK},
    /* abort requested */{kOff,  kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, nullptr, 0},
    /* succeeded */      {kOff,  kOn,   kOn,   kKeep, kOn,   kOn,   kOn,   kOn,   kInstallCaption, IDC_INSTALL},
    /* failed */         {kOn,   kKeep, kKeep, kOn,   kOn,   kOn,   kOn,   kOn,   kInstallCaption, IDC_INSTALL},
    /* uninstalled */    {kOn,   kOff,  kOff,  kOn,   kKeep, kKeep, kKeep, kKeep, nullptr, 0},
};
// The rows are found by the states' order: one row a state, no more.
static_assert(sizeof kRows / sizeof kRows[0] == static_cast<size_t>(DialogState::kCount),
              "kRows has one row for each DialogState");

}  // namespace

void EnterState(HWND dialog, DialogState state) {
    const StateRow& row = kRows[static_cast<int>(state)];
    const Switch switches[] = {row.install, row.uninstall, row.play,   row.browse,
                               row.readme,  row.manual,    row.cancel, row.exit};
    for (size_t k = 0; k < sizeof kButtons / sizeof kButtons[0]; ++k) {
        if (switches[k] != kKeep) EnableWindow(GetDlgItem(dialog, kButtons[k]), switches[k] == kOn);
    }
    if (row.installCaption != nullptr) ShowText(GetDlgItem(dialog, IDC_INSTALL), row.installCaption);
    if (row.defaultButton == 0) return;
    SendMessageW(dialog, DM_SETDEFID, row.defaultButton, 0);
    HWND install = GetDlgItem(dialog, IDC_INSTALL);
    if (row.defaultButton == IDOK) {
        // Enter or the space bar must not abort the copy: the focus leaves
        // 中断, which acts only when pressed itself, for the progress bar,
        // where keys do nothing (the dialog gives it back there after a box).
        SetFocus(GetDlgItem(dialog, IDC_PROGRESS));
    } else if (IsWindowEnabled(install)) {
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(install), TRUE);
    } else {
        SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
    }
}
