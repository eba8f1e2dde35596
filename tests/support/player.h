// The player's part at update.exe's and setup.exe's windows, written once
// for the end-to-end tests, the release tests and the demo driver: find the
// dialog, press a command, answer the boxes, wait for the end. Each step
// returns what it met (a null window when nothing came within the wait);
// the caller judges it. It knows no test framework.
#ifndef TESTS_SUPPORT_PLAYER_H
#define TESTS_SUPPORT_PLAYER_H

#include <windows.h>

#include <functional>
#include <string>

#include "tools/ui_driver.h"

// What an install with options met: the folder question (no window when
// the folder was there) and the box that ended it, both answered.
struct InstallRun {
    BoxInfo question;
    BoxInfo end;
};

// What an uninstall met: its question, answered はい, and the box that
// ended it, answered OK.
struct UninstallRun {
    BoxInfo question;
    BoxInfo end;
};

class Player {
public:
    // Every wait lasts up to waitMs.
    explicit Player(RunningProgram& program, DWORD waitMs = g_defaultWaitMs);

    // The program's main dialog, once shown: the update layout (it has
    // アップデート), the setup layout (インストール) or either. Later steps
    // press its buttons.
    HWND WaitForUpdateDialog();
    HWND WaitForSetupDialog();
    HWND WaitForEitherDialog();
    HWND Dialog() const { return dialog_; }

    // The next message box of the program, or the next one saying text.
    BoxInfo NextBox();
    BoxInfo WaitForBoxSaying(const std::string& text);
    // Answers the box and waits until it has gone.
    void Answer(const BoxInfo& box, int answer);

    // update.exe: アップデート pressed; the box that follows, unanswered.
    BoxInfo PressUpdate();

    // setup.exe's install with options, step by step: インストール pressed,
    // the options dialog; its OK; はい to the folder question when one comes
    // (returned, answered; no window when the next box was none); the box
    // that ends the install, unanswered. While it waits for that box (up
    // to timeoutMs, when given, for a long copy), watch (when given) is
    // called every few milliseconds; it stops the wait by answering false.
    HWND OpenOptions();
    HWND WaitForOptions();  // the options dialog, however it was opened
    void ConfirmOptions(HWND options);
    BoxInfo AgreeToNewFolder();
    BoxInfo WaitForInstallEnd(const std::function<bool()>& watch = nullptr, DWORD timeoutMs = 0);
    // Waits until the install's thread has ended: キャンセル enabled and
    // インストール under its own name again. Any further box shown
    // meanwhile is given to seen (when given) and answered OK.
    bool WaitUntilInstallEnded(const std::function<void(const BoxInfo&)>& seen = nullptr);

    // The whole install as a player does it, with the options as they
    // come, up to the dialog taking commands again.
    InstallRun Install();
    // アンインストール, はい, and OK on the box that ends it.
    UninstallRun Uninstall();

private:
    BoxInfo Read(HWND box) const;
    static bool IsQuestion(const BoxInfo& box);

    RunningProgram& program_;
    DWORD waitMs_;
    HWND dialog_ = nullptr;
};

#endif
