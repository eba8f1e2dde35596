// The status display of the background copy: the name of the file being
// copied with a turning spinner, and the elapsed clock, ticked by the
// copy's wait loop (SetupEngine::CopyWithProgress, engine/setup_engine.h).
#ifndef ENGINE_BACKGROUND_COPY_H
#define ENGINE_BACKGROUND_COPY_H

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "engine/text_rules.h"

// Where the install shows what it does: the dialog that holds the progress
// bar (the engine's progress control id) and the function that sets its
// two status lines, line 0 the file being copied and the install's phase
// texts, line 1 the elapsed time. The program's main dialog hands both over
// when it opens and takes them back when it ends; until then the bar and
// the lines show nothing. Set on the dialog's thread, read by any.
using StatusLineFunction = void (*)(const char* text, int line);
void SetStatusDisplay(HWND dialog, StatusLineFunction showLine);

// One tick of the display: the spinner turns once every kSpinnerPeriod
// ticks, and the clock moves by whole seconds from its start.
void TickStatus();
extern char g_currentFile[kLongTextBytes];
extern std::atomic<int32_t> g_spinnerIndex;
extern std::atomic<int32_t> g_spinnerCounter;
extern std::atomic<uint32_t> g_clockLastTick;
extern std::atomic<int32_t> g_clockHours;
extern std::atomic<int32_t> g_clockMinutes;
extern std::atomic<int32_t> g_clockSeconds;

#endif
