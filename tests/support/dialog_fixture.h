// The main dialog, opened in-process from the tests' templates (the setup
// layout unless told), shown without taking the focus, with a record of
// every text its first status line was given. Every in-process test of the
// main dialog opens it here.
#ifndef TESTS_SUPPORT_DIALOG_FIXTURE_H
#define TESTS_SUPPORT_DIALOG_FIXTURE_H

#include <windows.h>

#include <string>
#include <vector>

#include "tests/res/dialogs_test.h"

class OpenDialog {
public:
    explicit OpenDialog(int templateId = IDD_SETUP_LAYOUT_TEST);
    ~OpenDialog();
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;
    HWND Window() const { return window_; }
    // Texts set on status line 0 since the dialog opened, in order.
    const std::vector<std::string>& StatusTexts() const;
    int ProgressPosition() const;

private:
    HWND window_ = nullptr;
};

#endif
