// DLLs that Windows does not always take from the system folder (winmm,
// comctl32) are not imported: a planted copy beside the program would run
// inside it. They are loaded from the system folder when first needed.
#ifndef ENGINE_SYSTEM_LIBRARY_H
#define ENGINE_SYSTEM_LIBRARY_H

#include <windows.h>

// The named DLL of the system folder, or null when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);

// Keeps every later DLL load of the process (the shell's among them) to
// the system folder, where Windows knows how, and keeps the system's
// "no disk" box away from the drive scan. First thing at start.
void GuardProcessLoading();

#endif
