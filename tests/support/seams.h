// The engine's seams (engine/seams.h) in the tests: one guard puts every
// one back, and a recorder collects the engine's traces.
#ifndef TESTS_SUPPORT_SEAMS_H
#define TESTS_SUPPORT_SEAMS_H

#include <string>
#include <vector>

#include "engine/seams.h"

// Keeps every seam as it was when the guard was made and puts each back
// when it ends, however the test ends. A test sets the seams it needs
// while the guard lives.
class SeamGuard {
public:
    SeamGuard();
    ~SeamGuard();
    SeamGuard(const SeamGuard&) = delete;
    SeamGuard& operator=(const SeamGuard&) = delete;

private:
    CopyStreamOps copyStreamOps_;
    DWORD (*tickSource_)();
    DebugLogSink debugLogSink_;
    DWORD(WINAPI* shortPathName_)(const wchar_t* path, wchar_t* shortPath, DWORD chars);
    UpdateStepHook updateStepHook_;
};

// Collects DebugLog texts while alive.
class TraceRecorder {
public:
    TraceRecorder();
    const std::vector<std::string>& Lines() const;

private:
    SeamGuard seams_;
};

#endif
