// Where the tests stand in for the platform: the chunked copy's block
// reads and writes and its whole-file copy (defined in
// engine/file_copy.cpp), the elapsed clock's tick
// (engine/background_copy.cpp), the sink of the engine's traces
// (engine/debug_log.cpp), the short names of paths
// (engine/program_folder.cpp) and the update's steps (engine/update.cpp).
// Each of those files includes this header as the one that declares its
// seam. The programs leave them as they are.
#ifndef ENGINE_SEAMS_H
#define ENGINE_SEAMS_H

#include <windows.h>

#include <cstdio>

// The block reads and writes of the chunked copy and its whole-file copy.
// They default to the standard library's and CopyFileA; tests replace them
// to watch chunk sizes, to make a destination come out short, or to stand
// for media that cannot be read to the end.
struct CopyStreamOps {
    size_t (*read)(void* buffer, size_t bytes, FILE* stream);
    size_t (*write)(const void* buffer, size_t bytes, FILE* stream);
    BOOL (*copyWhole)(const wchar_t* source, const wchar_t* destination);
};
extern CopyStreamOps g_copyStreamOps;
CopyStreamOps StandardCopyStreamOps();

// The millisecond tick of the elapsed clock: timeGetTime, or GetTickCount
// where winmm cannot be loaded.
extern DWORD (*g_tickSource)();

// Receives each text DebugLog formats; none by default, and then the
// traces go nowhere.
using DebugLogSink = void (*)(const char* text);
extern DebugLogSink g_debugLogSink;

// GetShortPathNameW: a test stands in for a volume that keeps no short
// names.
extern DWORD(WINAPI* g_shortPathName)(const wchar_t* path, wchar_t* shortPath, DWORD chars);

// Called after each step of an update that changes the disk (the journal
// written, a new copy drafted, a rename, a kept copy deleted), numbered
// from 1 in the order they happen. A test fails the step by answering
// false, or ends the process there. None by default.
using UpdateStepHook = bool (*)(int step);
extern UpdateStepHook g_updateStepHook;

#endif
