// The background copy: a copy thread moves the selected install files while
// the calling thread waits in a loop that keeps its messages flowing and
// moves the progress bar, the spinner and the elapsed clock.
#include "engine/background_copy.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "engine/file_name.h"
#include "engine/progress_rules.h"
#include "engine/seams.h"
#include "engine/setup_engine.h"
#include "engine/system_library.h"
#include "engine/text_rules.h"

char g_currentFile[kLongTextBytes];
std::atomic<int32_t> g_spinnerIndex{0};
std::atomic<int32_t> g_spinnerCounter{0};
std::atomic<uint32_t> g_clockLastTick{0};
std::atomic<int32_t> g_clockHours{0};
std::atomic<int32_t> g_clockMinutes{0};
std::atomic<int32_t> g_clockSeconds{0};

namespace {

std::atomic<HWND> g_statusDialog{nullptr};
std::atomic<StatusLineFunction> g_statusLine{nullptr};

void ShowStatusLine(const char* text, int line) {
    const StatusLineFunction show = g_statusLine.load();
    if (show != nullptr) show(text, line);
}

using TickFunction = DWORD(WINAPI*)();
std::atomic<TickFunction> g_systemTick{nullptr};

// timeGetTime of the system folder's winmm, found when the clock first
// runs; without it, GetTickCount.
DWORD SystemTick() {
    TickFunction tick = g_systemTick.load(std::memory_order_acquire);
    if (tick == nullptr) {
        tick = GetTickCount;
        HMODULE winmm = LoadSystemLibrary("winmm.dll");
        FARPROC found = winmm != nullptr ? GetProcAddress(winmm, "timeGetTime") : nullptr;
        if (found != nullptr) tick = reinterpret_cast<TickFunction>(reinterpret_cast<void*>(found));
        g_systemTick.store(tick, std::memory_order_release);
    }
    return tick();
}

DWORD WINAPI CopyThreadEntry(void* engine) {
    static_cast<SetupEngine*>(engine)->CopyThreadMain();
    return 0;
}

// The copy thread rewrites the name while the display may read it; the
// buffer's last byte is never written, so every reading ends inside it.
void SetCurrentFile(const char* name) {
    size_t length = strnlen(name, kLongTextBytes - 1);
    memcpy(g_currentFile, name, length);
    g_currentFile[length] = '\0';
}

void StartClock() {
    g_clockLastTick = g_tickSource();
    g_clockHours = 0;
    g_clockMinutes = 0;
    g_clockSeconds = 0;
}

}  // namespace

DWORD (*g_tickSource)() = SystemTick;

void SetStatusDisplay(HWND dialog, StatusLineFunction showLine) {
    g_statusDialog = dialog;
    g_statusLine = showLine;
}

bool SetupEngine::CopyWithProgress() {
    selectedTotal = SelectedBytes();
    bytesPerStep = selectedTotal;
    InitProgress(kProgressSteps);
    // Everything of the last copy is cleared before busy says a copy runs:
    // from then on the abort command may write its request, and it must
    // not be wiped out.
    cancelState = kCancelNone;
    copyFailed = 0;
    ResetEntryWrites();
    bytesCopied = 0;
    bytesPerStep = BytesPerStep(selectedTotal);
    stepsDone = 0;
    stepsShown = 0;
    busy = 1;

    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, CopyThreadEntry, this, 0, &threadId);
    if (thread == nullptr) {
        copyThreadId = 0;
        busy = 0;  // no copy runs: the abort command must not think one does
        return false;
    }
    copyThreadId = threadId;
    CloseHandle(thread);  // nothing waits on it; the thread runs on

    // busy = 0 is the copy thread's last write, stored with release order:
    // once it reads 0 here, the final count and abort state are visible.
    while (busy.load(std::memory_order_acquire) != 0) {
        TickStatus();
        AdvanceProgress();
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            Sleep(0);
        }
    }
    AdvanceProgress();
    return cancelState.load() == kCancelNone && copyFailed.load() == 0;
}

void SetupEngine::CopyThreadMain() {
    const int32_t end = endIndex;
    busy = 1;
    StartClock();
    for (int32_t i = firstIndex; installFiles[i][0] != '\0'; ++i) {
        if (i == end) break;
        // Whether the copy has seen it yet or not: no further file is
        // touched after an abort was asked for.
        if (cancelState.load() != kCancelNone) {
            cancelState = kCancelSeenByThread;
            break;
        }
        if (!IsSelected(i)) continue;
        FileName destination, source;
        // A file that is there but cannot be copied, or whose path cannot
        // even be named (it may be there all the same), leaves the install
        // incomplete; copying on would only fill the drive for nothing.
        if (!destination.Join({SystemPart(installDir), TitlePart(installFiles[i])}) ||
            !source.Join({SystemPart(sourceDir), TitlePart(installFiles[i])})) {
            copyFailed = 1;
            break;
        }
        if (FileNameIsAbsent(source)) continue;  // not on this disc: passed over
        SetCurrentFile(installFiles[i]);
        const CopyOutcome outcome = CopyEntry(i, destination, source);
        if (outcome == CopyOutcome::kFailed) {
            copyFailed = 1;
            break;
        }
        // Copied: on to the next entry. Aborted: the check at the top of
        // the loop takes the abort up before the next entry is touched;
        // after the last entry the copy's own mark of it stays.
    }
    busy.store(0, std::memory_order_release);
}

void SetupEngine::NoteEntryWrite(int32_t position, EntryWrite what) {
    // A copy started without CopyWithProgress (the benchmark's) keeps no
    // record.
    if (entryWrites != nullptr) entryWrites[position] |= what;
}

CopyOutcome SetupEngine::CopyEntry(int32_t position, const FileName& destination,
                                   const FileName& source) {
    bool madeFolder = false;
    const bool folders = MakeEntryFolders(installFiles[position], &madeFolder);
    if (madeFolder) NoteEntryWrite(position, kEntryFolderMade);
    if (!folders) return CopyOutcome::kFailed;
    // An earlier copy marked read-only is replaced like any other; it keeps
    // its mark only when it was not written after all.
    const DWORD attributes = FileNameAttributes(destination);
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                          (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) {
        const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
        SetFileAttributesW(destination.text, writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL);
    }
    bool written = false;
    const CopyOutcome outcome = CopyFileChecked(destination, source, &written);
    // Whatever came of it, a written destination is this run's to take away
    // if the install fails or is aborted.
    if (written) {
        NoteEntryWrite(position, kEntryWritten);
    } else if (readOnly) {
        SetFileAttributesW(destination.text, attributes);
    }
    return outcome;
}

HWND SetupEngine::ProgressBar() const {
    // The program configures the engine without an owner window; the bar
    // then is the one on the dialog the main dialog handed over (itself),
    // so the setup layout's bar moves.
    return GetDlgItem(ownerWindow != nullptr ? ownerWindow : g_statusDialog.load(), progressCtrlId);
}

void SetupEngine::AdvanceProgress() {
    stepsDone = static_cast<int32_t>(StepsReached(bytesCopied.load(), bytesPerStep, selectedTotal));
    if (stepsDone == stepsShown) return;
    for (int32_t d = StepsToSend(stepsShown, stepsDone, kProgressSteps); d > 0; --d) {
        StepProgress();
    }
    stepsShown = stepsDone;
}

void SetupEngine::InitProgress(uint16_t steps) {
    SendMessageA(ProgressBar(), PBM_SETRANGE, 0, MAKELPARAM(0, steps));
    SendMessageA(ProgressBar(), PBM_SETSTEP, 1, 0);
    SendMessageA(ProgressBar(), PBM_SETPOS, 0, 0);
}

void SetupEngine::StepProgress() { SendMessageA(ProgressBar(), PBM_STEPIT, 0, 0); }

void SetupEngine::ShowStatus(const char* text) { ShowStatusLine(text, 0); }

void TickStatus() {
    char name[kLongTextBytes];
    memcpy(name, g_currentFile, sizeof name);
    name[sizeof name - 1] = '\0';
    if (name[0] == '\0') return;

    FormattedText text;
    if (g_spinnerCounter == 0) {
        wsprintfA(text, "%s %s", name, SpinnerFrame(g_spinnerIndex));
        g_spinnerIndex = (g_spinnerIndex + 1) % 4;
        ShowStatusLine(text, 0);
    }
    g_spinnerCounter = (g_spinnerCounter + 1) % static_cast<int32_t>(kSpinnerPeriod);

    const uint32_t now = g_tickSource();
    // Unsigned difference: the tick's wrap does no harm. The clock moves by
    // whole seconds from its start, so it does not drift, and catches up a
    // second per tick after a delay.
    if (now - g_clockLastTick > 1000) {
        g_clockLastTick += 1000;
        ElapsedClock clock{g_clockHours, g_clockMinutes, g_clockSeconds};
        CountSecond(clock);
        g_clockHours = clock.hours;
        g_clockMinutes = clock.minutes;
        g_clockSeconds = clock.seconds;
        wsprintfA(text, "%d:%02d:%02d", clock.hours, clock.minutes, clock.seconds);
        ShowStatusLine(text, 1);
    }
}
