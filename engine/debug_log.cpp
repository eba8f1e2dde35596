/*
 * Formats a trace with wvsprintfA into one FormattedText and hands it to the sink; with no sink
 * set, nothing is formatted.
 */
#include "engine/debug_log.h"

#include <windows.h>

#include <cstdarg>

#include "engine/seams.h"
#include "engine/text_rules.h"

DebugLogSink g_debugLogSink = nullptr;

void DebugLog(const char* format, ...) {
    if (g_debugLogSink == nullptr) return;
    FormattedText text;
    va_list values;
    va_start(values, format);
    wvsprintfA(text, format, values);
    va_end(values);
    g_debugLogSink(text);
}
