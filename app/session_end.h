// A logoff or shutdown while the program writes the title's files: asked
// first, it is refused with a reason Windows shows; forced, the install's
// copy is stopped and cleaned up as 中断 does before the program ends.
#ifndef APP_SESSION_END_H
#define APP_SESSION_END_H

#include <windows.h>

// True while an install or an update runs: then nothing may end the program.
bool ProgramIsBusy();
// The answer to WM_QUERYENDSESSION for the window: FALSE while busy.
BOOL AnswerQueryEndSession(HWND window);
// WM_ENDSESSION: when the session does end, stops what runs, cleans up and
// ends the program.
void OnEndSession(bool ending);
// After an install or an update: Windows may end the session again.
void AllowEndSession();

#endif
