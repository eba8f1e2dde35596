// The main dialog's procedure on the real templates, opened in-process.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/dialog_layout.h"
#include "app/main_dialog.h"
#include "app/startup.h"
#include "res/resource.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

// The title, then an ideographic space, を, a line break and
// アップデートしますか？, as code page 932 bytes; the caption is the title
// and " Updata" (MainDialogCaption).
const std::string kPromptBytes =
    std::string(g_profileTitle) + "\x81\x40\x82\xf0\n"
    "\x83\x41\x83\x62\x83\x76\x83\x66\x81\x5b\x83\x67\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
const std::string kCaptionBytes = MainDialogCaption();

// Removes any WM_QUIT waiting in this thread's queue, so a check also consumes it. It is true only
// if a quit was posted since the last retrieval.
bool QuitPosted() {
    MSG message;
    return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// Holds at most one open dialog at a time. Open and Close reset the same unique_ptr, and the
// bold-font test relies on releasing the OpenDialog ending the dialog and its resources.
class MainDialogTest : public ::testing::Test {
protected:
    std::unique_ptr<OpenDialog> open_;
    HWND dialog_ = nullptr;

    // g_engine is global state that the dialog reads while it opens. Each test starts from "not
    // installed", base folder c:\Program Files and an empty install folder, so earlier tests leave
    // no trace.
    void SetUp() override {
        g_engine.installed = 0;
        strcpy(g_engine.installBase, "c:\\Program Files");
        strcpy(g_engine.installDir, "");
    }
    // The dialog of the template, in place of one opened before.
    HWND Open(int templateId) {
        // Ends the previous dialog before creating the next, so only one window exists and dialog_
        // never points at a closed one.
        Close();
        open_.reset(new OpenDialog(templateId));
        dialog_ = open_->Window();
        return dialog_;
    }
    void Close() {
        open_.reset();
        dialog_ = nullptr;
    }
    // Sends WM_CTLCOLORSTATIC as the system would when painting the control, with the given
    // context and that control's handle. The result is the procedure's answer, which the tests
    // compare with 1 or the null stock brush.
    INT_PTR ColorStatic(HDC context, int id) {
        return SendMessageA(dialog_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context),
                            reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
    }
};

}  // namespace

// (1024-300)/2 gives 362 and (738-100)/2 gives 319. With 301 the x value is 361.5, kept as 361.
// With 641 the x value is -0.5, which comes out as -1.
TEST(CentredOrigin, CentresOnTheWorkAreaRoundingDown) {
    struct Case { RECT work; int width, height; LONG x, y; };
    // The third case adds the work area's offset: 100+(800-200)/2 gives 400 and 50+(600-100)/2
    // gives 300.
    const Case cases[] = {
        {{0, 0, 1024, 738}, 300, 100, 362, 319},
        {{0, 0, 1024, 738}, 301, 101, 361, 318},    // odd remainders round down
        {{100, 50, 900, 650}, 200, 100, 400, 300},  // a work area that does not start at 0
        {{0, 0, 640, 480}, 700, 500, -30, -10},     // larger than the work area
        {{0, 0, 640, 480}, 641, 481, -1, -1},       // -0.5 rounds towards minus infinity
    };
    for (const Case& c : cases) {
        POINT origin = CentredOrigin(c.work, c.width, c.height);
        EXPECT_EQ(origin.x, c.x) << c.width;
        EXPECT_EQ(origin.y, c.y) << c.height;
    }
}

TEST_F(MainDialogTest, UpdateLayoutAsksAboutTheTitleCentred) {
    ASSERT_NE(Open(IDD_MAIN), nullptr);
    EXPECT_EQ(g_mainDialog, dialog_);
    EXPECT_EQ(ControlText(dialog_, IDC_PROMPT), kPromptBytes);
    EXPECT_EQ(WindowText(dialog_), kCaptionBytes);
    RECT work, frame;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog_, &frame);
    // The expected origin uses the real frame size and the real work area, so the test holds at
    // any screen size.
    POINT expected = CentredOrigin(work, frame.right - frame.left, frame.bottom - frame.top);
    EXPECT_EQ(frame.left, expected.x);
    EXPECT_EQ(frame.top, expected.y);
}

TEST_F(MainDialogTest, SetupLayoutButtonsFollowTheInstalledState) {
    struct Case { int installed; bool install, uninstall, play, browse; };
    // Install and browse are enabled exactly when installed is 0. Uninstall and play are enabled
    // exactly when installed is 1.
    const Case cases[] = {{0, true, false, false, true}, {1, false, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        // Set before Open, because the buttons take their state when the dialog opens.
        g_engine.installed = c.installed;
        ASSERT_NE(Open(IDD_SETUP_LAYOUT_TEST), nullptr);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog_, IDC_INSTALL)) != FALSE, c.install);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog_, IDC_UNINSTALL)) != FALSE, c.uninstall);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog_, IDC_PLAY)) != FALSE, c.play);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog_, IDC_BROWSE)) != FALSE, c.browse);
        Close();
    }
}

TEST_F(MainDialogTest, SetupLayoutOpensReadyToInstallWithTheTitlesBanner) {
    ASSERT_NE(Open(IDD_SETUP_LAYOUT_TEST), nullptr);
    EXPECT_EQ(ControlText(dialog_, IDC_LABEL_WHITE), g_profileBanner);
    // Enter presses the button with the focus, or the default one: both
    // must be インストール, not the folder picker's 参照...
    EXPECT_EQ(LOWORD(SendMessageA(dialog_, DM_GETDEFID, 0, 0)), IDC_INSTALL);
    // A null start control asks for the first tab stop, which is the control that gets the focus
    // on opening.
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog_, nullptr, FALSE)), IDC_INSTALL);
    // A folder too long for its box keeps its end, its middle gives way.
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog_, IDC_TARGET_PATH), GWL_STYLE) & SS_PATHELLIPSIS);
}

TEST_F(MainDialogTest, InstallPathLabelComesFromTheBaseFolder) {
    // The label is expected to come from installBase alone, so this installDir must not show up in
    // it.
    strcpy(g_engine.installDir, InstallFolderIn("d:\\Elsewhere").c_str());  // not used
    ASSERT_NE(Open(IDD_SETUP_LAYOUT_TEST), nullptr);
    EXPECT_EQ(ControlText(dialog_, IDC_TARGET_PATH), InstallFolderIn("c:\\Program Files"));
    Close();
    strcpy(g_engine.installBase, "d:");
    ASSERT_NE(Open(IDD_SETUP_LAYOUT_TEST), nullptr);
    EXPECT_EQ(ControlText(dialog_, IDC_TARGET_PATH), InstallFolderIn("d:"));
}

TEST_F(MainDialogTest, StaticColoursAndTheBoldLabelFont) {
    ASSERT_NE(Open(IDD_SETUP_LAYOUT_TEST), nullptr);
    HDC context = GetDC(dialog_);
    SetBkColor(context, RGB(1, 2, 3));
    // The path and status statics return 1. They also set the context's background colour,
    // overwriting the RGB(1, 2, 3) marker.
    EXPECT_EQ(ColorStatic(context, IDC_TARGET_PATH), 1);
    EXPECT_EQ(GetBkColor(context), static_cast<COLORREF>(0x00D8E9EC));
    EXPECT_EQ(ColorStatic(context, IDC_STATUS_FILE), 1);

    // The two labels instead get the null brush, a transparent background and their own text
    // colour.
    const INT_PTR nullBrush = reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    struct Case { int id; COLORREF text; };
    for (const Case& c : {Case{IDC_LABEL_WHITE, RGB(255, 255, 255)}, Case{IDC_LABEL_BLACK, 0}}) {
        // The marker colour is reset on each pass, so each case proves that its own colour was
        // set.
        SetTextColor(context, RGB(9, 9, 9));
        EXPECT_EQ(ColorStatic(context, c.id), nullBrush) << c.id;
        EXPECT_EQ(GetTextColor(context), c.text) << c.id;
        EXPECT_EQ(GetBkMode(context), TRANSPARENT) << c.id;
    }
    // The font the last WM_CTLCOLORSTATIC selected into the context, checked here as 16 by 8, bold
    // and Shift-JIS.
    HFONT font = static_cast<HFONT>(GetCurrentObject(context, OBJ_FONT));
    LOGFONTA details = {};
    ASSERT_EQ(GetObjectA(font, sizeof details, &details), static_cast<int>(sizeof details));
    EXPECT_EQ(details.lfHeight, 16);
    EXPECT_EQ(details.lfWidth, 8);
    EXPECT_EQ(details.lfWeight, FW_BOLD);
    EXPECT_EQ(details.lfCharSet, SHIFTJIS_CHARSET);
    ReleaseDC(dialog_, context);

    // The labels draw with it as their own font as well.
    for (int id : {IDC_LABEL_WHITE, IDC_LABEL_BLACK}) {
        // WM_GETFONT returns the very same handle, so there is one shared font object.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(GetDlgItem(dialog_, id), WM_GETFONT, 0, 0)),
                  font) << id;
    }
    // The font stays valid while the dialog lives and goes with it.
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    Close();
    // GetObjectType gives 0 once the handle no longer names an object, so closing the dialog
    // deleted the font.
    EXPECT_EQ(GetObjectType(font), 0u);
}

TEST_F(MainDialogTest, PromptIsNotGivenABrush) {
    ASSERT_NE(Open(IDD_MAIN), nullptr);
    HDC context = GetDC(dialog_);
    // The prompt gets the same return of 1 as the path static, not the labels' null brush.
    EXPECT_EQ(ColorStatic(context, IDC_PROMPT), 1);
    ReleaseDC(dialog_, context);
}

TEST_F(MainDialogTest, UpdateWithoutAnInstallationWarnsAndStays) {
    ASSERT_NE(Open(IDD_MAIN), nullptr);
    MessageBoxCatcher catcher;
    // With installed left at 0 by SetUp, the command only raises a warning. The dialog stays open
    // and no quit is posted.
    EXPECT_EQ(MainDialogProc(dialog_, WM_COMMAND, IDC_UPDATE, 0), TRUE);
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    const BoxInfo& box = catcher.Boxes()[0];
    EXPECT_EQ(box.caption, "確認");
    EXPECT_EQ(box.text,
              "インストールがされてませんでした。\nインストールを行ってからアップデートしてください。");
    EXPECT_EQ(box.owner, dialog_);
    EXPECT_TRUE(box.warningIcon);
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    EXPECT_TRUE(IsWindowVisible(dialog_));
    EXPECT_FALSE(QuitPosted());
}

TEST_F(MainDialogTest, CancelAndExitEndTheDialogAndPostQuit) {
    for (int command : {IDCANCEL, IDC_EXIT}) {
        SCOPED_TRACE(command);
        ASSERT_NE(Open(IDD_MAIN), nullptr);
        // The command id goes in wParam with a zero notification code. Both commands hide the
        // dialog and post WM_QUIT with exit code 0.
        EXPECT_EQ(MainDialogProc(dialog_, WM_COMMAND, command, 0), TRUE);
        EXPECT_FALSE(IsWindowVisible(dialog_));
        MSG message;
        ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(message.wParam, 0u);
        Close();
    }
}

TEST_F(MainDialogTest, OtherCommandsAreTakenAndOtherMessagesAreNot) {
    ASSERT_NE(Open(IDD_MAIN), nullptr);
    // An unknown command id is still reported as handled. A message the procedure does not handle,
    // such as WM_TIMER, returns FALSE.
    EXPECT_EQ(MainDialogProc(dialog_, WM_COMMAND, 4242, 0), TRUE);
    EXPECT_EQ(MainDialogProc(dialog_, WM_TIMER, 1, 0), FALSE);
    EXPECT_FALSE(QuitPosted());
}
