// The engine's traces: what it found and wrote (the record's key and
// values, the source it chose). They go nowhere unless a test sets a sink
// (engine/seams.h).
#ifndef ENGINE_DEBUG_LOG_H
#define ENGINE_DEBUG_LOG_H

// Takes a format with %s and %d placeholders and its values.
void DebugLog(const char* format, ...);

#endif
