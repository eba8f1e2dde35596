// The install options dialog on its real template, opened in-process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/dialog_layout.h"
#include "app/options_dialog.h"
#include "app/setup_commands.h"
#include "app/startup.h"
#include "res/resource.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

// The profile's figures as a program starts with them: the dialog changes
// g_requiredMegabytes, and a test gives the types figures of its own.
const int32_t kRequiredMegabytes = g_requiredMegabytes;
const int32_t kType1Megabytes = g_type1Megabytes;
const int32_t kType2Megabytes = g_type2Megabytes;

// What the install options need with every archive ticked but one.
const int32_t kWithoutPict = g_optionBaseMegabytes + g_optionTuneMegabytes + g_optionTalkMegabytes;
const int32_t kWithoutTalk = g_optionBaseMegabytes + g_optionPictMegabytes + g_optionTuneMegabytes;
const int32_t kAllArchives = kWithoutPict + g_optionPictMegabytes;

// The size label's text for the archives' figure.
std::string SizeLabel(int32_t megabytes) { return std::to_string(megabytes) + "M"; }

class OptionsDialogTest : public ::testing::Test {
protected:
    HWND dialog_ = nullptr;

    void SetUp() override {
        // Every entry starts ticked, so a test that unticks one box sees a change, and
        // OptionMegabytes starts at kAllArchives.
        for (auto& entry : g_engine.selected) entry = 1;
        // A copy range that the boxes must leave alone: the tests check that endIndex stays 9999
        // after box clicks and changes only through the type toggle.
        g_engine.SetCopyRange(0, 0, 9999);
        g_engine.SetRequiredMegabytes(static_cast<uint32_t>(kRequiredMegabytes));
        g_requiredMegabytes = kRequiredMegabytes;
        g_type1Megabytes = kType1Megabytes;
        g_type2Megabytes = kType2Megabytes;
        // The dialog never writes this value, so a test can tell that opening the dialog set the
        // result to 0.
        g_optionsResult = 42;
    }
    void TearDown() override {
        if (dialog_) DestroyWindow(dialog_);
    }
    // Destroys any dialog still open first, so a test can open a second time and see what a fresh
    // start reads back from the globals. Returns null if the window cannot be created from the
    // template.
    HWND Open() {
        if (dialog_) DestroyWindow(dialog_);
        dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS),
                                     nullptr, OptionsDialogProc, 0);
        return dialog_;
    }
    bool Ticked(int id) {
        // BM_GETCHECK gives BST_CHECKED only for a ticked box, so an indeterminate box counts as
        // unticked here.
        return SendMessageA(GetDlgItem(dialog_, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // A real click: the box toggles itself and tells the dialog.
    void Click(int id) { SendMessageA(GetDlgItem(dialog_, id), BM_CLICK, 0, 0); }
    // The dialog fills this label only after a box or the type toggle is clicked.
    std::string SizeText() { return ControlText(dialog_, IDC_OPT_SIZE); }
};

}  // namespace

// Each case writes all three entries before the call, so nothing carries over from the case
// before. For example, {1, 0, 0} gives the base figure plus the pict figure, and {1, 1, 1} gives
// kAllArchives. This test has no fixture, so it leaves g_engine.selected changed; the fixture's
// SetUp resets it.
TEST(OptionMegabytes, AddsTheTickedArchives) {
    const int32_t base = g_optionBaseMegabytes;
    struct Case { unsigned char pict, talk, tune; int32_t megabytes; };
    const Case cases[] = {
        {0, 0, 0, base}, {1, 0, 0, base + g_optionPictMegabytes},
        {0, 1, 0, base + g_optionTalkMegabytes}, {0, 0, 1, base + g_optionTuneMegabytes},
        {1, 1, 1, kAllArchives}, {2, 2, 2, base},  // only exactly 1 counts
    };
    for (const Case& c : cases) {
        g_engine.selected[kPictEntry] = c.pict;
        g_engine.selected[kTalkEntry] = c.talk;
        g_engine.selected[kTuneEntry] = c.tune;
        EXPECT_EQ(OptionMegabytes(), c.megabytes);
    }
}

TEST_F(OptionsDialogTest, OpensWithTheEngineChoicesAndChangesNothing) {
    // This box starts unticked, so the check that it opens unticked shows the dialog takes its
    // boxes from g_engine.selected.
    g_engine.selected[kTuneEntry] = 0;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(WindowText(dialog_), "インストールする項目の選択");
    RECT work, frame;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog_, &frame);
    // CentredOrigin is given the window's own measured size, so the check holds whatever size the
    // template comes out at.
    POINT centred = CentredOrigin(work, frame.right - frame.left, frame.bottom - frame.top);
    EXPECT_EQ(frame.left, centred.x);  // centred on the work area
    EXPECT_EQ(frame.top, centred.y);
    // The boxes are named after the title's archives.
    EXPECT_EQ(ControlText(dialog_, IDC_OPT_BASE), g_optionBaseText);
    EXPECT_EQ(ControlText(dialog_, IDC_OPT_PICT), g_optionPictText);
    EXPECT_EQ(ControlText(dialog_, IDC_OPT_TUNE), g_optionTuneText);
    EXPECT_EQ(ControlText(dialog_, IDC_OPT_TALK), g_optionTalkText);
    // Opening the dialog overwrites the fixture's 42 with 0.
    EXPECT_EQ(g_optionsResult, 0);
    EXPECT_TRUE(Ticked(IDC_OPT_BASE));
    EXPECT_TRUE(Ticked(IDC_OPT_PICT));
    EXPECT_FALSE(Ticked(IDC_OPT_TUNE));
    EXPECT_TRUE(Ticked(IDC_OPT_TALK));
    EXPECT_EQ(SizeText(), "");  // set only by the commands
    // Opening alone leaves the required figure and the copy range as SetUp left them.
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(kRequiredMegabytes));
    EXPECT_EQ(g_engine.endIndex, 9999);
}

// Each click flips one entry, and after each click the label, the engine's figure and
// g_requiredMegabytes all take OptionMegabytes' new sum. For example, unticking pict, tune and
// talk in turn leaves only the base figure.
TEST_F(OptionsDialogTest, EachBoxWritesItsEntryAndTheSpace) {
    ASSERT_NE(Open(), nullptr);
    Click(IDC_OPT_PICT);
    EXPECT_EQ(g_engine.selected[kPictEntry], 0);
    EXPECT_EQ(SizeText(), SizeLabel(kWithoutPict));
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(kWithoutPict));
    EXPECT_EQ(g_requiredMegabytes, kWithoutPict);
    Click(IDC_OPT_TUNE);
    EXPECT_EQ(g_engine.selected[kTuneEntry], 0);
    EXPECT_EQ(SizeText(), SizeLabel(g_optionBaseMegabytes + g_optionTalkMegabytes));
    Click(IDC_OPT_TALK);
    EXPECT_EQ(g_engine.selected[kTalkEntry], 0);
    EXPECT_EQ(SizeText(), SizeLabel(g_optionBaseMegabytes));
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(g_optionBaseMegabytes));
    // Ticking the three boxes again brings the figure back to kAllArchives, so a box writes 1 when
    // it is ticked as well as 0 when it is unticked.
    Click(IDC_OPT_PICT);
    Click(IDC_OPT_TUNE);
    Click(IDC_OPT_TALK);
    EXPECT_EQ(SizeText(), SizeLabel(kAllArchives));
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(kAllArchives));
    EXPECT_EQ(g_engine.endIndex, 9999);  // boxes leave the copy range alone
    EXPECT_EQ(g_engine.installType, 0);
}

// The toggle alternates the result between 1 and 0 and installType between 2 and 1, starting at
// result 1 and type 2 on the first click after opening. The first click gives range 0 to 9999 with
// the type 2 figure. The second gives endIndex kUninstallerEntry with the type 1 figure.
TEST_F(OptionsDialogTest, TheTypeToggleSwitchesRangeAndSpace) {
    ASSERT_NE(Open(), nullptr);
    // Figures of the test's own, apart from each other and from the
    // required figure.
    g_type1Megabytes = kRequiredMegabytes + 200;
    g_type2Megabytes = kRequiredMegabytes + 400;
    Click(IDC_OPT_TYPE);
    EXPECT_EQ(g_optionsResult, 1);
    EXPECT_EQ(g_engine.installType, 2);
    EXPECT_EQ(g_engine.firstIndex, 0);
    EXPECT_EQ(g_engine.endIndex, 9999);
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(g_type2Megabytes));
    // Unlike the archives' label, the type's label ends in "M byte".
    EXPECT_EQ(SizeText(), std::to_string(g_type2Megabytes) + "M byte");
    Click(IDC_OPT_TYPE);
    EXPECT_EQ(g_optionsResult, 0);
    EXPECT_EQ(g_engine.installType, 1);
    EXPECT_EQ(g_engine.endIndex, kUninstallerEntry);  // the small install stops before it
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(g_type1Megabytes));
    EXPECT_EQ(SizeText(), std::to_string(g_type1Megabytes) + "M byte");
    Click(IDC_OPT_TYPE);
    EXPECT_EQ(g_optionsResult, 1);
    // Only the engine's figure follows the toggle; g_requiredMegabytes, which the boxes write,
    // keeps its start value.
    EXPECT_EQ(g_requiredMegabytes, kRequiredMegabytes);  // the toggle leaves the profile figure alone
}

// Whichever of a box or the toggle was clicked last sets g_engine.requiredMegabytes. A box click
// keeps the installType the toggle set, and a toggle click keeps the entry the box set.
TEST_F(OptionsDialogTest, TheLastCommandDecidesTheRequiredSpace) {
    ASSERT_NE(Open(), nullptr);
    Click(IDC_OPT_TYPE);
    Click(IDC_OPT_TALK);  // a box after the toggle: the archives' figure
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(kWithoutTalk));
    EXPECT_EQ(g_engine.installType, 2);
    Click(IDC_OPT_TYPE);  // the toggle after a box: the type's figure
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(g_type1Megabytes));
    EXPECT_EQ(g_engine.selected[kTalkEntry], 0);
}

// Cancel writes kOptionsCancelled but undoes nothing. After pict then the toggle, the engine holds
// the type 2 figure, g_requiredMegabytes holds the box's kWithoutPict, and a reopened dialog reads
// the changed entries.
TEST_F(OptionsDialogTest, CancelKeepsTheChangesAndSays99) {
    ASSERT_NE(Open(), nullptr);
    Click(IDC_OPT_PICT);
    Click(IDC_OPT_TYPE);
    Click(IDC_OPT_CANCEL);
    EXPECT_EQ(g_optionsResult, kOptionsCancelled);
    EXPECT_EQ(g_engine.selected[kPictEntry], 0);
    EXPECT_EQ(g_engine.installType, 2);
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(g_type2Megabytes));
    EXPECT_EQ(g_requiredMegabytes, kWithoutPict);
    // The next start shows the boxes as they were left.
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(Ticked(IDC_OPT_PICT));
    EXPECT_TRUE(Ticked(IDC_OPT_TALK));
}

// Unticking the base box changes neither figure nor the label, and a reopened dialog shows the box
// ticked again.
TEST_F(OptionsDialogTest, TheBaseBoxIsTickedAtEveryStartAndNeverRead) {
    ASSERT_NE(Open(), nullptr);
    Click(IDC_OPT_BASE);
    EXPECT_FALSE(Ticked(IDC_OPT_BASE));
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(kRequiredMegabytes));
    EXPECT_EQ(SizeText(), "");
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Ticked(IDC_OPT_BASE));
}

TEST_F(OptionsDialogTest, OkEndsWithTheCurrentType) {
    ASSERT_NE(Open(), nullptr);
    Click(IDC_OPT_TYPE);
    // The procedure is called directly, with IDC_OPT_OK as wParam (low word the id, high word 0)
    // and lParam 0. OK returns TRUE and keeps the result the toggle set. A message the procedure
    // does not handle, such as WM_TIMER, returns FALSE.
    EXPECT_EQ(OptionsDialogProc(dialog_, WM_COMMAND, IDC_OPT_OK, 0), TRUE);
    EXPECT_EQ(g_optionsResult, 1);
    EXPECT_EQ(OptionsDialogProc(dialog_, WM_TIMER, 0, 0), FALSE);
}

// The expected paths keep the source up to its final backslash and put manual\manual.html under
// it. A source with no backslash is used whole, and an empty source fails.
TEST(ManualPath, SitsBesideTheSourceFolder) {
    const std::string folder = g_profileFolder;
    struct Case { std::string source; std::string manual; };
    const Case cases[] = {
        {TitleFolderIn("e:"), "e:\\manual\\manual.html"},
        {TitleFolderIn("d:\\update"), "d:\\update\\manual\\manual.html"},
        {folder, folder + "\\manual\\manual.html"},  // no backslash: used whole
    };
    for (const Case& c : cases) {
        char path[1024];
        ASSERT_TRUE(ManualPath(c.source.c_str(), path, sizeof path)) << c.source;
        EXPECT_EQ(std::string(path), c.manual);
    }
    // "e:\manual\manual.html" is 21 characters, more than a 16-byte buffer holds, so ManualPath
    // must return false.
    char small[16];
    EXPECT_FALSE(ManualPath(TitleFolderIn("e:").c_str(), small, sizeof small));
    char path[1024];
    EXPECT_FALSE(ManualPath("", path, sizeof path));  // no source: not the drive's root
}
