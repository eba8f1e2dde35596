/*
 * Drives the main dialogs of update.exe and setup.exe through the window driver's functions, on
 * behalf of a test. Each WaitFor…Dialog call stores what it found in dialog_, and PressUpdate,
 * OpenOptions, Uninstall and WaitUntilInstallEnded press or read buttons on that stored window, so
 * one of those waits must come first. Every wait is bounded by waitMs_ unless a caller passes its
 * own timeout. Install chains OpenOptions, ConfirmOptions, AgreeToNewFolder, WaitForInstallEnd, an
 * OK answer and WaitUntilInstallEnded, and stops early when a step finds no window.
 */
#include "tests/support/player.h"

#include "app/app_texts.h"
#include "res/resource.h"

Player::Player(RunningProgram& program, DWORD waitMs) : program_(program), waitMs_(waitMs) {}

// Message boxes are excluded, and the layout is told apart only by which command button the dialog
// holds. Whatever WaitForDialog returns replaces dialog_, even an earlier good value.
HWND Player::WaitForUpdateDialog() {
    dialog_ = WaitForDialog(program_.Id(), [](HWND window) {
        return !IsMessageBox(window) && GetDlgItem(window, IDC_UPDATE) != nullptr;
    }, waitMs_);
    return dialog_;
}

HWND Player::WaitForSetupDialog() {
    dialog_ = WaitForDialog(program_.Id(), [](HWND window) {
        return !IsMessageBox(window) && GetDlgItem(window, IDC_INSTALL) != nullptr;
    }, waitMs_);
    return dialog_;
}

HWND Player::WaitForEitherDialog() {
    dialog_ = WaitForDialog(program_.Id(), [](HWND window) {
        return !IsMessageBox(window) &&
               (GetDlgItem(window, IDC_UPDATE) != nullptr || GetDlgItem(window, IDC_INSTALL) != nullptr);
    }, waitMs_);
    return dialog_;
}

// A null window gives a default BoxInfo, so callers test the returned box's window rather than a
// separate flag.
BoxInfo Player::Read(HWND box) const { return box != nullptr ? ReadMessageBox(box) : BoxInfo(); }

// A box counts as a question only when one of its buttons is IDYES; an OK-only box, such as the
// one ending an install, does not.
bool Player::IsQuestion(const BoxInfo& box) {
    for (int id : box.buttons) {
        if (id == IDYES) return true;
    }
    return false;
}

BoxInfo Player::NextBox() { return Read(WaitForMessageBox(program_.Id(), waitMs_)); }

BoxInfo Player::WaitForBoxSaying(const std::string& text) {
    // The comparison is exact and reads the text of each candidate box on every poll.
    return Read(WaitForDialog(program_.Id(), [&](HWND window) {
        return IsMessageBox(window) && ReadMessageBox(window).text == text;
    }, waitMs_));
}

void Player::Answer(const BoxInfo& box, int answer) {
    AnswerBox(box.window, answer);
    const DWORD start = GetTickCount();
    while (IsWindow(box.window) && GetTickCount() - start < waitMs_) Sleep(10);
}

BoxInfo Player::PressUpdate() {
    PressButton(dialog_, IDC_UPDATE);
    return NextBox();
}

HWND Player::OpenOptions() {
    PressButton(dialog_, IDC_INSTALL);
    return WaitForOptions();
}

HWND Player::WaitForOptions() {
    return WaitForDialog(program_.Id(), [](HWND window) {
        return GetDlgItem(window, IDC_OPT_TYPE) != nullptr;
    }, waitMs_);
}

void Player::ConfirmOptions(HWND options) { PressButton(options, IDC_OPT_OK); }

BoxInfo Player::AgreeToNewFolder() {
    BoxInfo question = NextBox();
    // When the next box has no はい, an empty BoxInfo is returned and that box is left unanswered,
    // so WaitForInstallEnd finds it again as the end box.
    if (!IsQuestion(question)) return BoxInfo();
    Answer(question, IDYES);
    return question;
}

BoxInfo Player::WaitForInstallEnd(const std::function<bool()>& watch, DWORD timeoutMs) {
    // A timeoutMs of zero means the player's usual wait.
    const DWORD wait = timeoutMs != 0 ? timeoutMs : waitMs_;
    const DWORD start = GetTickCount();
    // The loop ends when the time is up or the program has exited, and both cases give an empty
    // BoxInfo.
    while (GetTickCount() - start < wait && program_.WaitForExit(0) == STILL_ACTIVE) {
        for (HWND window : ProcessDialogs(program_.Id())) {
            if (!IsMessageBox(window)) continue;
            BoxInfo box = ReadMessageBox(window);
            if (IsQuestion(box)) {
                // The folder question, unless AgreeToNewFolder answered it.
                Answer(box, IDYES);
                continue;
            }
            // The first box that is not a question is returned unanswered.
            return box;
        }
        // A watch answering false ends the wait at once with an empty BoxInfo.
        if (watch && !watch()) break;
        Sleep(10);
    }
    return BoxInfo();
}

bool Player::WaitUntilInstallEnded(const std::function<void(const BoxInfo&)>& seen) {
    const DWORD start = GetTickCount();
    // The install counts as running while キャンセル is disabled or the インストール button still shows the
    // abort caption.
    while (!IsWindowEnabled(GetDlgItem(dialog_, IDCANCEL)) ||
           ControlText(dialog_, IDC_INSTALL) == kAbortCaption) {
        if (GetTickCount() - start >= waitMs_) return false;
        if (seen) {
            // After a failure the install may show one more box.
            for (HWND window : ProcessDialogs(program_.Id())) {
                if (!IsMessageBox(window)) continue;
                BoxInfo box = ReadMessageBox(window);
                seen(box);
                // Each box is answered OK so that the install thread can go on to finish.
                Answer(box, IDOK);
            }
        }
        Sleep(10);
    }
    return true;
}

InstallRun Player::Install() {
    InstallRun run;
    HWND options = OpenOptions();
    if (options == nullptr) return run;
    ConfirmOptions(options);
    run.question = AgreeToNewFolder();
    run.end = WaitForInstallEnd();
    // With no end box the install is left as it is, and the wait for the dialog to take commands
    // again is skipped.
    if (run.end.window == nullptr) return run;
    Answer(run.end, IDOK);
    WaitUntilInstallEnded();
    return run;
}

UninstallRun Player::Uninstall() {
    UninstallRun run;
    PressButton(dialog_, IDC_UNINSTALL);
    run.question = NextBox();
    // No question within the wait: the run comes back with only its empty question.
    if (run.question.window == nullptr) return run;
    Answer(run.question, IDYES);
    run.end = NextBox();
    if (run.end.window != nullptr) Answer(run.end, IDOK);
    return run;
}
