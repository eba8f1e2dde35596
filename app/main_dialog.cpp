#include "app/main_dialog.h"

#include "app/app_texts.h"
#include "app/dialog_layout.h"
#include "app/dialog_states.h"
#include "app/session_end.h"
#include "app/setup_commands.h"
#include "app/startup.h"
#include "app/status_line.h"
#include "app/update_command.h"
#include "engine/background_copy.h"
#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "engine/text_rules.h"
#include "res/resource.h"
#include "title/profile.h"

HWND g_mainDialog = nullptr;

namespace {

// The bold font of the two labels, made once and kept until the dialog
// ends: a control may draw with it after WM_CTLCOLORSTATIC returns.
HFONT g_labelFont = nullptr;

constexpr COLORREF kTargetPathBackground = RGB(236, 233, 216);

void EndMainDialog(HWND dialog) {
    EndDialog(dialog, 2);
    PostQuitMessage(0);
}

HFONT LabelFont() {
    if (g_labelFont == nullptr) {
        // 16 by 8 pixels at 96 dots per inch, grown with the screen's
        // setting as the dialog's own font grows with it.
        HDC screen = GetDC(nullptr);
        const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        g_labelFont = CreateFontA(MulDiv(16, dpi, 96), MulDiv(8, dpi, 96), 0, 0, FW_BOLD, FALSE,
                                  FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH, nullptr);
    }
    return g_labelFont;
}

// A static control draws with its own font, selected after it asks for its
// colours, so the labels are also given the bold font as theirs.
void UseBoldLabelFont(HWND dialog) {
    for (int id : {IDC_LABEL_WHITE, IDC_LABEL_BLACK}) {
        HWND label = GetDlgItem(dialog, id);
        if (label != nullptr) {
            SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(LabelFont()), TRUE);
        }
    }
}

BOOL OnInitDialog(HWND dialog) {
    g_mainDialog = dialog;
    // The install's progress bar and status lines are this dialog's.
    SetStatusDisplay(dialog, SetStatusLine);
    const DisplayText title = DisplayText::Program(g_profileTitle);
    ShowText(GetDlgItem(dialog, IDC_PROMPT), DisplayText::Format(kPromptFormat, title.text));
    ShowText(dialog, DisplayText::Format(kCaptionFormat, title.text));
    CentreOnWorkArea(dialog);
    ShowText(GetDlgItem(dialog, IDC_LABEL_WHITE), g_profileBanner);
    EnterState(dialog, g_engine.installed != 0 ? DialogState::kStartInstalled
                                               : DialogState::kStartNotInstalled);
    ShowInstallPath(dialog);
    UseBoldLabelFont(dialog);
    return TRUE;
}

INT_PTR OnColorStatic(HDC context, HWND control) {
    const int id = GetDlgCtrlID(control);
    if (id == IDC_TARGET_PATH) SetBkColor(context, kTargetPathBackground);
    COLORREF textColour;
    if (id == IDC_LABEL_WHITE) {
        textColour = RGB(255, 255, 255);
    } else if (id == IDC_LABEL_BLACK) {
        textColour = RGB(0, 0, 0);
    } else {
        return 1;
    }
    SelectObject(context, LabelFont());
    SetTextColor(context, textColour);
    SetBkMode(context, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

BOOL RunCommand(HWND dialog, int command) {
    switch (command) {
        case IDCANCEL:
        case IDC_EXIT:
            // Not while an install or an update runs: its threads use the
            // engine that the end of the program releases (Esc and the
            // close box still send IDCANCEL).
            if (!g_installRunning && !g_updateRunning) EndMainDialog(dialog);
            break;
        case IDC_UPDATE:
            OnUpdateCommand(dialog);
            break;
        case IDC_INSTALL:
            return OnInstallCommand(dialog);
        case IDC_PLAY:
            OnPlayCommand(dialog);
            break;
        case IDC_BROWSE:
            OnBrowseCommand(dialog);
            break;
        case IDC_README:
            OnReadmeCommand();
            break;
        case IDC_UNINSTALL:
            OnUninstallCommand(dialog);
            break;
        case IDC_MANUAL:
            OnManualCommand();
            break;
        default:
            break;
    }
    return TRUE;
}

// True while a command runs on the dialog's thread. Its questions, the
// folder picker and the options dialog have modal loops of their own in
// which the dialog stays usable (the engine's boxes and the picker are not
// owned by it), so the other commands wait until it is done: an ending
// dialog would close the uninstall question as if it had been answered.
bool g_commandRunning = false;

BOOL OnCommand(HWND dialog, int command) {
    if (g_commandRunning) return TRUE;
    g_commandRunning = true;
    BOOL result = RunCommand(dialog, command);
    g_commandRunning = false;
    return result;
}

void OnDestroy() {
    SetStatusDisplay(nullptr, nullptr);
    if (g_labelFont != nullptr) {
        DeleteObject(g_labelFont);
        g_labelFont = nullptr;
    }
}

}  // namespace

void ShowInstallPath(HWND dialog) {
    // The folder the install will make, as the file system will name it.
    char path[kLongTextBytes];
    JoinPath(path, sizeof path, {g_engine.installBase, g_profileMaker, g_profileFolder});
    ShowText(GetDlgItem(dialog, IDC_TARGET_PATH), DisplayText::Path(path));
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog);
        case WM_CTLCOLORSTATIC:
            return OnColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_COMMAND:
            return OnCommand(dialog, LOWORD(wParam));
        case kInstallEndedMessage:
            OnInstallEnded(dialog, wParam != 0);
            return TRUE;
        case kUpdateEndedMessage:
            // The update program's one job is done, whatever came of it.
            g_updateRunning = false;
            AllowEndSession();
            EndMainDialog(dialog);
            return TRUE;
        case WM_QUERYENDSESSION:
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, AnswerQueryEndSession(dialog));
            return TRUE;
        case WM_ENDSESSION:
            OnEndSession(wParam != FALSE);
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
        default:
            return FALSE;
    }
}
