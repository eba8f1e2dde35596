/*
 * SeamGuard copies each engine seam at construction and writes all of them back in its destructor.
 * TraceRecorder redirects the log sink into a file-local list, and its member guard restores the
 * previous sink.
 */
#include "tests/support/seams.h"

SeamGuard::SeamGuard()
    : copyStreamOps_(g_copyStreamOps),
      tickSource_(g_tickSource),
      debugLogSink_(g_debugLogSink),
      shortPathName_(g_shortPathName),
      updateStepHook_(g_updateStepHook) {}

SeamGuard::~SeamGuard() {
    g_copyStreamOps = copyStreamOps_;
    g_tickSource = tickSource_;
    g_debugLogSink = debugLogSink_;
    g_shortPathName = shortPathName_;
    g_updateStepHook = updateStepHook_;
}

namespace {
std::vector<std::string> g_traceLines;
void RecordTrace(const char* text) { g_traceLines.push_back(text); }
}  // namespace

TraceRecorder::TraceRecorder() {
    // The list is shared, so a new recorder clears lines left by an earlier one.
    g_traceLines.clear();
    g_debugLogSink = RecordTrace;
}

const std::vector<std::string>& TraceRecorder::Lines() const { return g_traceLines; }
