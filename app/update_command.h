// The update layout's アップデート: the update runs on a thread of its own
// while the dialog stays responsive, its buttons off and its close refused.
#ifndef APP_UPDATE_COMMAND_H
#define APP_UPDATE_COMMAND_H

#include <windows.h>

#include <atomic>

// True from アップデート until the update has ended and its box was closed.
extern std::atomic<bool> g_updateRunning;

// Posted by the update thread to the main dialog when RunUpdate returned.
constexpr UINT kUpdateEndedMessage = WM_APP + 2;

void OnUpdateCommand(HWND dialog);
// The status of the running update on the prompt line; any thread.
void ShowUpdateStatus(const char* text);

#endif
