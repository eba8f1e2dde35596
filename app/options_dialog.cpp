/*
 * Lets the user choose which of the title's archives to install, and an install type, writing each
 * choice straight into g_engine and showing the resulting size. Nothing is applied on OK: each
 * tick or type toggle sets the engine's selection, copy range or required megabytes at once.
 * g_optionsResult is reset on each open and read after the dialog ends, where kOptionsCancelled
 * marks a cancel.
 */
#include "app/options_dialog.h"

#include "app/app_texts.h"
#include "app/dialog_layout.h"
#include "app/startup.h"
#include "engine/display_text.h"
#include "engine/setup_engine.h"
#include "res/resource.h"
#include "title/profile.h"

// Either 0 or 1, from the type toggle, or kOptionsCancelled after a cancel or Esc.
int32_t g_optionsResult = 0;

// The base size always counts, and an archive adds its size only when its selection is exactly 1.
// For example, a base of 300 with pict 50 ticked gives 350.
int32_t OptionMegabytes() {
    int32_t megabytes = g_optionBaseMegabytes;
    if (g_engine.selected[kPictEntry] == 1) megabytes += g_optionPictMegabytes;
    if (g_engine.selected[kTuneEntry] == 1) megabytes += g_optionTuneMegabytes;
    if (g_engine.selected[kTalkEntry] == 1) megabytes += g_optionTalkMegabytes;
    return megabytes;
}

namespace {

void SetSizeText(HWND dialog, const char* format, int32_t megabytes) {
    ShowText(GetDlgItem(dialog, IDC_OPT_SIZE), DisplayText::Format(format, megabytes));
}

void TickIfSelected(HWND dialog, int id, int32_t entry) {
    if (g_engine.selected[entry] == 1) {
        SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, BST_CHECKED, 0);
    }
}

BOOL OnInitDialog(HWND dialog) {
    ShowText(dialog, kOptionsCaption);
    // The boxes name the title's own archives.
    ShowText(GetDlgItem(dialog, IDC_OPT_BASE), g_optionBaseText);
    ShowText(GetDlgItem(dialog, IDC_OPT_PICT), g_optionPictText);
    ShowText(GetDlgItem(dialog, IDC_OPT_TUNE), g_optionTuneText);
    ShowText(GetDlgItem(dialog, IDC_OPT_TALK), g_optionTalkText);
    CentreOnWorkArea(dialog);
    // This is reset on each open, so an earlier cancel does not carry over and the type toggle
    // starts from 0.
    g_optionsResult = 0;
    SendMessageA(GetDlgItem(dialog, IDC_OPT_BASE), BM_SETCHECK, BST_CHECKED, 0);
    TickIfSelected(dialog, IDC_OPT_PICT, kPictEntry);
    TickIfSelected(dialog, IDC_OPT_TUNE, kTuneEntry);
    TickIfSelected(dialog, IDC_OPT_TALK, kTalkEntry);
    return TRUE;
}

void OnArchiveBox(HWND dialog, int id, int32_t entry) {
    // The size is recomputed from every entry rather than adjusted, so it stays the sum of what is
    // ticked.
    const bool ticked = SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    g_engine.selected[entry] = ticked ? 1 : 0;
    const int32_t megabytes = OptionMegabytes();
    g_requiredMegabytes = megabytes;
    g_engine.SetRequiredMegabytes(static_cast<uint32_t>(megabytes));
    SetSizeText(dialog, kMegabytesFormat, megabytes);
}

void OnInstallType(HWND dialog) {
    // This flips between 0 and 1: from 0, (0 - 1) & 1 is 1; from 1, (1 - 1) & 1 is 0.
    g_optionsResult = (g_optionsResult - 1) & 1;
    if (g_optionsResult == 1) {
        g_engine.SetCopyRange(2, 0, kWholeListEnd);
        g_engine.SetRequiredMegabytes(static_cast<uint32_t>(g_type2Megabytes));
        SetSizeText(dialog, kTypeMegabytesFormat, g_type2Megabytes);
    } else {
        g_engine.SetCopyRange(1, 0, kUninstallerEntry);
        g_engine.SetRequiredMegabytes(static_cast<uint32_t>(g_type1Megabytes));
        SetSizeText(dialog, kTypeMegabytesFormat, g_type1Megabytes);
    }
}

BOOL OnCommand(HWND dialog, int command) {
    switch (command) {
        case IDC_OPT_OK:
            EndDialog(dialog, IDC_OPT_OK);
            break;
        case IDC_OPT_CANCEL:
        // The selections and engine settings stay as the boxes left them; only the result marks
        // the cancel.
        case IDCANCEL:  // the Esc key
            g_optionsResult = kOptionsCancelled;
            EndDialog(dialog, IDC_OPT_CANCEL);
            break;
        case IDC_OPT_PICT:
            OnArchiveBox(dialog, command, kPictEntry);
            break;
        case IDC_OPT_TUNE:
            OnArchiveBox(dialog, command, kTuneEntry);
            break;
        case IDC_OPT_TALK:
            OnArchiveBox(dialog, command, kTalkEntry);
            break;
        case IDC_OPT_TYPE:
            OnInstallType(dialog);
            break;
        default:
            break;
    }
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog);
        case WM_COMMAND:
            return OnCommand(dialog, LOWORD(wParam));
        default:
            return FALSE;
    }
}
