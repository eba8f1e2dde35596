// The background copy with real threads and real files, its progress
// arithmetic on a real progress bar, and the status display.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "app/status_line.h"
#include "engine/background_copy.h"
#include "engine/setup_engine.h"
#include "res/resource.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/files.h"
#include "tests/support/seams.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

// Reads are counted across files; a test may request an abort just before
// a given read (1-based), as the abort command would while it runs.
std::atomic<int> g_reads{0};
// Zero never matches, because reads are counted from one, so no abort is requested unless a test
// sets this.
std::atomic<int> g_abortBeforeRead{0};
SetupEngine* g_abortTarget = nullptr;

// Installed as the copy's read in SetUp. The abort is requested before this read fetches its data,
// and the read itself still goes through.
size_t CountingRead(void* buffer, size_t bytes, FILE* stream) {
    int read = ++g_reads;
    if (read == g_abortBeforeRead) g_abortTarget->cancelState = kCancelRequested;
    return StandardCopyStreamOps().read(buffer, bytes, stream);
}

// Fourteen files, f00.pac to f13.pac. Their sizes include an empty file, a one-byte file and one
// of exactly 65536 bytes.
class BackgroundCopyTest : public ::testing::Test {
protected:
    SeamGuard seams_;
    OpenDialog dialog_;  // whose bar the copy moves
    ScratchDir source_;
    ScratchDir target_;
    SetupEngine engine_;
    std::vector<std::string> names_;
    std::vector<size_t> sizes_ = {100000, 200000, 50000, 10, 0,     70000, 3000,
                                  65536,  1,      5000, 9000, 12000, 400,  777};

    void SetUp() override {
        for (size_t k = 0; k < sizes_.size(); ++k) {
            char name[16];
            snprintf(name, sizeof name, "f%02u.pac", static_cast<unsigned>(k));
            names_.push_back(name);
        }
        BuildEngine(&engine_, FilesCopied(names_, source_.Path(), target_.Path()));
        engine_.SetProgressCtrl(IDC_PROGRESS);
        // Each file gets its own pattern value, k + 1, so a copy taken from the wrong source fails
        // Copied.
        for (size_t k = 0; k < sizes_.size(); ++k) MakeFile(source_ / names_[k], sizes_[k], k + 1);
        g_reads = 0;
        g_abortBeforeRead = 0;
        // The counters are reset for each test. Reads go through CountingRead, while writes and
        // the whole-file copy stay standard.
        g_abortTarget = &engine_;
        g_copyStreamOps = {CountingRead, StandardCopyStreamOps().write,
                           StandardCopyStreamOps().copyWhole};
        // Cleared so the check on the last selected file sees only what this copy set.
        g_currentFile[0] = '\0';
    }

    bool Copied(size_t k) {
        return FileExists(target_ / names_[k]) &&
               ReadBytes(target_ / names_[k]) == ReadBytes(source_ / names_[k]);
    }
    // Reads that files 0 .. k-1 take: one per full chunk, plus the short one.
    int ReadsBefore(size_t k) {
        int reads = 0;
        // For example, ReadsBefore(1) is 100000 / 65536 + 1 = 2. The 65536-byte file also takes
        // two reads, and its second read returns nothing.
        for (size_t i = 0; i < k; ++i) reads += static_cast<int>(sizes_[i] / 65536) + 1;
        return reads;
    }
};

}  // namespace

TEST_F(BackgroundCopyTest, CopiesTheSelectedFilesOfTheRange) {
    engine_.SetCopyRange(1, 0, 11);
    engine_.selected[3] = 0;
    engine_.selected[6] = 0;
    // Files 0 to 10 hold 502547 bytes. Without files 3 (10 bytes) and 6 (3000 bytes), that leaves
    // 499537.
    uint32_t total = 0;
    for (size_t k = 0; k < 11; ++k) {
        if (k != 3 && k != 6) total += static_cast<uint32_t>(sizes_[k]);
    }
    EXPECT_TRUE(engine_.CopyWithProgress());
    for (size_t k = 0; k < sizes_.size(); ++k) {
        const bool expected = k < 11 && k != 3 && k != 6;
        EXPECT_EQ(Copied(k), expected) << names_[k];
        if (!expected) {
            EXPECT_FALSE(FileExists(target_ / names_[k])) << names_[k];
        }
    }
    EXPECT_EQ(engine_.busy.load(), 0);
    EXPECT_EQ(engine_.cancelState.load(), kCancelNone);
    EXPECT_EQ(engine_.bytesCopied.load(), total);
    EXPECT_EQ(dialog_.ProgressPosition(), 1000);
    EXPECT_STREQ(g_currentFile, "f10.pac");  // the last selected file
}

TEST_F(BackgroundCopyTest, AbortDuringTheSecondChunkStopsAtTheNextEntry) {
    // ReadsBefore(1) is 2, so read 4 is the second chunk of file 1. That chunk is still written,
    // leaving 131072 bytes, and file 2 is never created.
    g_abortBeforeRead = ReadsBefore(1) + 2;  // file 1 (200,000 bytes), second chunk
    EXPECT_FALSE(engine_.CopyWithProgress());
    EXPECT_TRUE(Copied(0));
    EXPECT_EQ(FileBytes(target_ / names_[1]), 131072);
    EXPECT_FALSE(FileExists(target_ / names_[2]));
    EXPECT_EQ(engine_.cancelState.load(), kCancelSeenByThread);
    EXPECT_EQ(engine_.busy.load(), 0);
}

TEST_F(BackgroundCopyTest, AnAbortDuringAFilesLastBlockTouchesNoFurtherFile) {
    struct Case {
        int line;
        const char* what;
        int32_t first;  // the copy starts at this file
        size_t last;    // the file whose last block is being read
        size_t next;    // the next selected file, an earlier copy of it read-only
    };
    const Case cases[] = {
        {__LINE__, "a file of two blocks, the next selected one two further", 0, 0, 2},
        {__LINE__, "a file of one small block", 3, 3, 4},
    };
    engine_.selected[1] = 0;  // passed over on the way
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.what);
        RemoveContents(target_.Path());
        // A 30-byte earlier copy, made read-only, shows whether the copy went on to the next
        // selected file. Its bytes and its attribute must stay as set here.
        MakeFile(target_ / names_[c.next], 30, 90);
        SetFileAttributesA((target_ / names_[c.next]).c_str(), FILE_ATTRIBUTE_READONLY);
        engine_.SetCopyRange(1, c.first, 9999);
        g_reads = 0;
        // Reads are counted from this run's first file. In the first case, file 0 takes two reads,
        // so the abort comes before its second read. In the second case, 8 - 7 = 1, so the abort
        // comes before the only read of the 10-byte file 3.
        g_abortBeforeRead = ReadsBefore(c.last + 1) - ReadsBefore(c.first);  // its last read
        EXPECT_FALSE(engine_.CopyWithProgress());
        EXPECT_TRUE(Copied(c.last));
        const std::string earlier = PatternBytes(30, 90);
        EXPECT_EQ(ReadBytes(target_ / names_[c.next]), std::vector<char>(earlier.begin(), earlier.end()));
        EXPECT_NE(GetFileAttributesA((target_ / names_[c.next]).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_FALSE(FileExists(target_ / names_[c.next + 1]));
        EXPECT_EQ(engine_.cancelState.load(), kCancelSeenByThread);
        // The attribute is cleared so the file can be deleted again.
        SetFileAttributesA((target_ / names_[c.next]).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(BackgroundCopyTest, AbortAfterTheLastFileStillFails) {
    engine_.SetCopyRange(1, 0, 3);
    // ReadsBefore(3) is 2 + 4 + 1 = 7, the single read of the 50000-byte file 2. The abort is
    // raised with no data left to copy, yet the copy still reports failure.
    g_abortBeforeRead = ReadsBefore(3);  // the last read of the last file
    EXPECT_FALSE(engine_.CopyWithProgress());
    for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(Copied(k)) << names_[k];
    EXPECT_EQ(engine_.cancelState.load(), kCancelSeenByCopy);  // seen after its last block
}

TEST_F(BackgroundCopyTest, AFallbackCopyCountsEachFileOnce) {
    engine_.SetCopyRange(1, 0, 2);
    // Every write is lost: the size check repairs each copy with the whole
    // file copy and sets the count back to what the files hold.
    g_copyStreamOps.write = [](const void*, size_t, FILE*) -> size_t { return 0; };
    EXPECT_TRUE(engine_.CopyWithProgress());
    EXPECT_TRUE(Copied(0));
    EXPECT_TRUE(Copied(1));
    EXPECT_EQ(engine_.bytesCopied.load(), 300000u);
    // After the count is set back, the bar still ends at its full 1000 steps.
    EXPECT_EQ(dialog_.ProgressPosition(), 1000);
    EXPECT_EQ(engine_.cancelState.load(), kCancelNone);
}

TEST_F(BackgroundCopyTest, AFileThatIsThereButCannotBeCopiedFailsTheCopy) {
    struct Case { const char* what; std::string held; };
    const Case cases[] = {
        {"its source held open without sharing", source_ / names_[2]},
        {"an earlier copy held open without sharing", target_ / names_[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveContents(target_.Path());
        // Only the target case needs a file to be made; the source file already exists.
        if (c.held.find(target_.Path()) == 0) MakeFile(c.held, 10);
        // With share mode 0, any other open of the file fails until held is destroyed at the end
        // of the iteration.
        HeldFile held(c.held, GENERIC_READ, 0);
        EXPECT_FALSE(engine_.CopyWithProgress());
        EXPECT_TRUE(Copied(0));
        EXPECT_TRUE(Copied(1));
        EXPECT_FALSE(FileExists(target_ / names_[3]));  // nothing is copied after it
        EXPECT_EQ(engine_.copyFailed.load(), 1);
        // The failed file is reported through copyFailed, not as a cancel.
        EXPECT_EQ(engine_.cancelState.load(), kCancelNone);
        EXPECT_EQ(engine_.busy.load(), 0);
    }
    // Nothing is held any more, so every file copies and the new run clears copyFailed.
    EXPECT_TRUE(engine_.CopyWithProgress());  // the next copy starts afresh
    EXPECT_EQ(engine_.copyFailed.load(), 0);
}

TEST_F(BackgroundCopyTest, AFileMissingFromTheSourceIsPassedOver) {
    DeleteFileA((source_ / names_[2]).c_str());
    // A missing source file is not a failure: the copy reports success and skips only that file.
    EXPECT_TRUE(engine_.CopyWithProgress());
    EXPECT_FALSE(FileExists(target_ / names_[2]));
    for (size_t k = 0; k < sizes_.size(); ++k) {
        if (k != 2) {
            EXPECT_TRUE(Copied(k)) << names_[k];
        }
    }
}

namespace {

// The abort command's test and write, made the moment a copy is busy.
DWORD WINAPI AbortOnceBusy(void* engine) {
    // Spins without sleeping, so the request comes at the first moment IsBusy reports true. After
    // 5000 ms it gives up and returns 1 without requesting anything.
    auto* copying = static_cast<SetupEngine*>(engine);
    const DWORD start = GetTickCount();
    while (!copying->IsBusy()) {
        if (GetTickCount() - start > 5000) return 1;
    }
    copying->cancelState = kCancelRequested;
    return 0;
}

// Each read waits until the abort has been asked for, so the copy cannot
// end before the watcher has acted, however a busy machine schedules the
// two threads. An abort that is lost lets the copy go on after the wait.
size_t ReadOnceAbortAsked(void* buffer, size_t bytes, FILE* stream) {
    const DWORD start = GetTickCount();
    // Polls about once a millisecond and gives up after 10000 ms.
    while (g_abortTarget->cancelState.load() == kCancelNone && GetTickCount() - start < 10000) {
        Sleep(1);
    }
    return StandardCopyStreamOps().read(buffer, bytes, stream);
}

}  // namespace

TEST_F(BackgroundCopyTest, AnAbortTakenAsSoonAsTheCopyIsBusyIsNeverLost) {
    engine_.SetCopyRange(1, 0, 2);  // two files of 100,000 and 200,000 bytes
    g_copyStreamOps.read = ReadOnceAbortAsked;
    // Forty runs give the two threads many chances to interleave in different ways.
    for (int run = 0; run < 40; ++run) {
        HANDLE watcher = CreateThread(nullptr, 0, AbortOnceBusy, &engine_, 0, nullptr);
        ASSERT_NE(watcher, nullptr);
        const bool copied = engine_.CopyWithProgress();
        EXPECT_FALSE(copied) << "run " << run;
        WaitForSingleObject(watcher, INFINITE);
        CloseHandle(watcher);
        // Two files take 2 + 4 = 6 reads, and each waits up to 10 s when the abort never comes. A
        // failed run therefore ends the loop rather than repeating about a minute of waiting.
        if (copied) break;  // a lost abort costs each read its whole wait
        ASSERT_NE(engine_.cancelState.load(), kCancelNone);
    }
}

TEST_F(BackgroundCopyTest, NothingSelectedEndsWithoutSteps) {
    // An empty selection: the copy succeeds with nothing to count.
    engine_.SetCopyRange(0, 0, 0);
    EXPECT_TRUE(engine_.CopyWithProgress());
    EXPECT_EQ(dialog_.ProgressPosition(), 0);
    EXPECT_EQ(engine_.bytesCopied.load(), 0u);
}

namespace {

class ProgressBarTest : public ::testing::Test {
protected:
    OpenDialog dialog_;
    SetupEngine engine_;

    void SetUp() override {
        ASSERT_NE(dialog_.Window(), nullptr);
        engine_.SetProgressCtrl(IDC_PROGRESS);
        // InitProgress(1000) gives the bar the range 0 to 1000, as the range test reads back.
        engine_.InitProgress(1000);
    }
    // Sets the byte count directly, with one step for each thousandth of the total, and lets
    // AdvanceProgress move the bar.
    void Reach(uint32_t total, uint32_t copied) {
        engine_.selectedTotal = total;
        engine_.bytesPerStep = total / 1000;
        engine_.bytesCopied = copied;
        engine_.AdvanceProgress();
    }
};

}  // namespace

TEST_F(ProgressBarTest, StepsFollowTheBytesOnTheDialogsBar) {
    // 10000000 bytes give 10000 bytes per step, so 2500000 bytes are 250 steps.
    Reach(10000000, 2500000);
    EXPECT_EQ(dialog_.ProgressPosition(), 250);
    Reach(10000000, 10000000);
    EXPECT_EQ(dialog_.ProgressPosition(), 1000);
}

TEST_F(ProgressBarTest, StepsPastTheRangeLeaveTheBarAtItsEnd) {
    // 2500 bytes give 2 bytes per step. 2000 bytes already fill all 1000 steps, and 2500 bytes
    // would be 1250.
    Reach(2500, 2000);
    EXPECT_EQ(dialog_.ProgressPosition(), 1000);
    Reach(2500, 2500);
    // Stepped past its end the bar would start again from the beginning.
    EXPECT_EQ(dialog_.ProgressPosition(), 1000);
}

TEST_F(ProgressBarTest, ASmallTotalEndsAtTheBarsEnd) {
    // Under 1000 bytes, bytesPerStep is 0, yet half of the bytes still put the bar at half its
    // range.
    Reach(500, 250);
    EXPECT_EQ(dialog_.ProgressPosition(), 500);
    Reach(500, 500);
    EXPECT_EQ(dialog_.ProgressPosition(), 1000);
    engine_.InitProgress(1000);
    // stepsShown is set back by hand, so the zero total starts from no steps shown.
    engine_.stepsShown = 0;
    // A zero total with nothing copied moves nothing.
    Reach(0, 0);
    EXPECT_EQ(dialog_.ProgressPosition(), 0);
}

TEST_F(ProgressBarTest, ACountSetBackMovesNothingUntilRegained) {
    Reach(10000000, 5000000);
    EXPECT_EQ(dialog_.ProgressPosition(), 500);
    Reach(10000000, 3000000);  // the size-check fallback set the count back
    EXPECT_EQ(dialog_.ProgressPosition(), 500);
    Reach(10000000, 6000000);  // regained steps are sent again
    // 800 is the 500 already on the bar plus the 300 steps from 3000000 to 6000000 bytes.
    EXPECT_EQ(dialog_.ProgressPosition(), 800);
}

TEST_F(ProgressBarTest, InitProgressResetsTheBar) {
    Reach(10000000, 7000000);
    engine_.InitProgress(1000);
    EXPECT_EQ(dialog_.ProgressPosition(), 0);
    HWND bar = GetDlgItem(dialog_.Window(), IDC_PROGRESS);
    // With FALSE the message returns the upper limit, and with TRUE the lower one.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 1000);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
}

TEST_F(BackgroundCopyTest, WithoutABarTheCopyStillRuns) {
    SetStatusDisplay(nullptr, nullptr);  // no dialog the engine knows: no bar to move
    engine_.SetCopyRange(1, 0, 2);
    EXPECT_TRUE(engine_.CopyWithProgress());
    EXPECT_TRUE(Copied(0));
    EXPECT_TRUE(Copied(1));
    // The dialog still exists, but with no display registered its bar stays at 0.
    EXPECT_EQ(dialog_.ProgressPosition(), 0);
}

namespace {

// Installed as the tick source, so each test sets the clock's time itself.
DWORD g_fakeTick = 0;
DWORD FakeTick() { return g_fakeTick; }

class StatusDisplayTest : public ::testing::Test {
protected:
    OpenDialog dialog_;
    SeamGuard seams_;
    const std::string file_ = g_installList[kPictEntry];

    void SetUp() override {
        ASSERT_NE(dialog_.Window(), nullptr);
        g_tickSource = FakeTick;
        // The clock starts at tick 5000 with no elapsed time, and the spinner starts at its first
        // frame.
        g_fakeTick = 5000;
        g_clockLastTick = 5000;
        g_clockHours = g_clockMinutes = g_clockSeconds = 0;
        g_spinnerIndex = 0;
        g_spinnerCounter = 0;
        strcpy(g_currentFile, file_.c_str());
    }
    void TearDown() override {
        g_currentFile[0] = '\0';
    }
    std::string Line(int id) { return ControlText(dialog_.Window(), id); }
};

}  // namespace

// The fifth frame equals the first, so the spinner cycles through four frames and comes back to
// the start. Each frame appears on the first tick of its span and stays through the next 131071
// ticks.
TEST_F(StatusDisplayTest, SpinnerTurnsOnceEvery131072Ticks) {
    const char* frames[] = {"\x81\x62", "\x81\x5e", "\x81\x5c", "\x81\x5f", "\x81\x62"};
    for (const char* frame : frames) {
        TickStatus();
        EXPECT_EQ(Line(IDC_STATUS_FILE), file_ + " " + frame);
        for (int tick = 1; tick < 131072; ++tick) TickStatus();
        EXPECT_EQ(Line(IDC_STATUS_FILE), file_ + " " + frame);
    }
}

TEST_F(StatusDisplayTest, ClockCountsWholeSecondsFromTheStart) {
    struct Case { int hours, minutes, seconds; DWORD now; const char* text; };
    // Each case starts one second short of a carry. Seconds roll into minutes, minutes roll into
    // hours, and hours keep counting past 9.
    const Case cases[] = {
        {0, 0, 0, 5000 + 1001, "0:00:01"},
        {0, 0, 59, 5000 + 1001, "0:01:00"},
        {0, 59, 59, 5000 + 1001, "1:00:00"},
        {9, 59, 59, 5000 + 1001, "10:00:00"},
    };
    for (const Case& c : cases) {
        g_clockLastTick = 5000;
        g_clockHours = c.hours;
        g_clockMinutes = c.minutes;
        g_clockSeconds = c.seconds;
        g_fakeTick = 5000 + 1000;  // not more than a second yet
        TickStatus();
        EXPECT_NE(Line(IDC_STATUS_TIME), c.text);
        g_fakeTick = c.now;
        TickStatus();
        EXPECT_EQ(Line(IDC_STATUS_TIME), c.text);
        // Only 1000 ms is added to the last tick, so the spare millisecond counts toward the next
        // second.
        EXPECT_EQ(g_clockLastTick.load(), 6000u);  // moved by a second, not to now
    }
}

TEST_F(StatusDisplayTest, ClockCatchesUpASecondPerTickAndSurvivesTheWrap) {
    // The second tick is 60001 ms later in unsigned arithmetic. Each tick adds at most one second,
    // so 60 ticks bring the clock to one minute.
    g_clockLastTick = 0xFFFFFF00u;
    g_fakeTick = 0xFFFFFF00u + 60 * 1000 + 1;  // wraps past zero
    for (int tick = 0; tick < 60; ++tick) TickStatus();
    EXPECT_EQ(Line(IDC_STATUS_TIME), "0:01:00");
}

TEST_F(StatusDisplayTest, NothingMovesWithoutAFileName) {
    // With no file name, a tick writes neither line and advances neither the spinner counter nor
    // the clock.
    g_currentFile[0] = '\0';
    g_fakeTick = 99999;
    TickStatus();
    EXPECT_EQ(Line(IDC_STATUS_FILE), "");
    EXPECT_EQ(Line(IDC_STATUS_TIME), "");
    EXPECT_EQ(g_spinnerCounter.load(), 0);
    EXPECT_EQ(g_clockSeconds.load(), 0);
}

TEST(StatusLines, ReachTheSetupLayoutsControls) {
    OpenDialog dialog;
    // Index 1 is the time line, and ShowStatus writes the file line. An index of 2 changes neither
    // control.
    SetStatusLine("time", 1);
    EXPECT_EQ(ControlText(dialog.Window(), IDC_STATUS_TIME), "time");
    SetupEngine engine;
    engine.ShowStatus("file");
    EXPECT_EQ(ControlText(dialog.Window(), IDC_STATUS_FILE), "file");
    SetStatusLine("nowhere", 2);
    EXPECT_EQ(ControlText(dialog.Window(), IDC_STATUS_FILE), "file");
    EXPECT_EQ(ControlText(dialog.Window(), IDC_STATUS_TIME), "time");
}

TEST(StatusLines, GoNowhereOnTheUpdateLayout) {
    // The update layout has no status controls. The status text must not land in the prompt or the
    // window caption.
    OpenDialog dialog(IDD_MAIN);
    const std::string prompt = ControlText(dialog.Window(), IDC_PROMPT);
    SetStatusLine("time", 1);
    SetupEngine engine;
    engine.ShowStatus("file");
    EXPECT_EQ(ControlText(dialog.Window(), IDC_PROMPT), prompt);
    EXPECT_EQ(WindowText(dialog.Window()), MainDialogCaption());
}
