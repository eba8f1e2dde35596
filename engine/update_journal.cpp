/*
 * Keeps an update journal as a phase plus an array of file entries, and turns it into its
 * line-based text and back. Reserve sets up an empty array of a given size, and Add fills it in
 * order. Add writes at index count without growing the array, so room must be reserved first.
 * Format sizes one buffer exactly, then writes the header, the phase line, one file line per entry
 * and the end line, each ending in CR LF. Parse counts newlines to reserve enough entries, checks
 * each line in its expected order, and reserves zero on any bad or missing line so no entries
 * remain.
 */
#include "engine/update_journal.h"

#include <cstring>

#include "engine/allocation.h"

namespace {

// The fixed lines and the two file-line prefixes. Both prefixes are seven bytes long, so Format
// and Parse use the length of kFileOld for either one.
constexpr char kHeaderLine[] = "kit update journal 1";
constexpr char kEndLine[] = "end";
constexpr char kFileOld[] = "file 1 ";
constexpr char kFileNew[] = "file 0 ";

const char* PhaseWord(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::kDrafting:
            return "phase drafting";
        case UpdatePhase::kSwapping:
            return "phase swapping";
        case UpdatePhase::kCommitted:
            return "phase committed";
    }
    return "";
}

// An exact match: the lengths must be equal first, so "endx" does not count as the end line.
bool LineIs(const char* line, size_t length, const char* expected) {
    return length == strlen(expected) && memcmp(line, expected, length) == 0;
}

bool LineStarts(const char* line, size_t length, const char* prefix) {
    const size_t prefixLength = strlen(prefix);
    return length >= prefixLength && memcmp(line, prefix, prefixLength) == 0;
}

// Copies the part without a terminator and advances the write position, within a buffer the caller
// has already sized.
void Append(char* text, size_t* at, const char* part, size_t length) {
    memcpy(text + *at, part, length);
    *at += length;
}

}  // namespace

// Frees any earlier array and starts empty. The phase is left as it was.
void UpdateJournal::Reserve(size_t capacity) {
    free(entries);
    entries = AllocateArray<JournalEntry>(capacity);
    count = 0;
}

// Names of kPackageNameBytes bytes or more are refused, so the copy and its terminator always fit
// the entry.
bool UpdateJournal::Add(const char* name, bool hadOld) {
    const size_t length = strlen(name);
    if (length == 0 || length >= kPackageNameBytes) return false;
    memcpy(entries[count].name, name, length + 1);
    entries[count].hadOld = hadOld;
    ++count;
    return true;
}

char* UpdateJournal::Format(size_t* textBytes) const {
    const size_t lineEnd = 2;  // CR LF
    // With one entry "a.pac" that had an old copy, bytes is 22 + 16 + 14 + 5 = 57. The text has no
    // terminating NUL, so callers go by textBytes.
    size_t bytes = strlen(kHeaderLine) + lineEnd + strlen(PhaseWord(phase)) + lineEnd +
                   strlen(kEndLine) + lineEnd;
    for (size_t i = 0; i < count; ++i) bytes += strlen(kFileOld) + strlen(entries[i].name) + lineEnd;
    char* text = AllocateArray<char>(bytes);
    size_t at = 0;
    auto line = [&](const char* prefix, const char* rest) {
        Append(text, &at, prefix, strlen(prefix));
        Append(text, &at, rest, strlen(rest));
        Append(text, &at, "\r\n", lineEnd);
    };
    line(kHeaderLine, "");
    line(PhaseWord(phase), "");
    for (size_t i = 0; i < count; ++i) line(entries[i].hadOld ? kFileOld : kFileNew, entries[i].name);
    line(kEndLine, "");
    *textBytes = at;
    return text;
}

bool UpdateJournal::Parse(const char* text, size_t textBytes) {
    size_t lines = 0;
    // Each entry needs its own line, so the newline count limits how many entries Add can write.
    // An empty text reserves zero and then fails below, because it has no end line.
    for (size_t i = 0; i < textBytes; ++i) {
        if (text[i] == '\n') ++lines;
    }
    Reserve(lines);
    int lineNumber = 0;
    bool ended = false;
    for (size_t start = 0; start < textBytes;) {
        size_t end = start;
        while (end < textBytes && text[end] != '\n') ++end;
        // Only whole lines count: a journal cut short has no last line end.
        if (end == textBytes || ended) {
            Reserve(0);
            return false;
        }
        const char* line = text + start;
        size_t length = end - start;
        // A trailing CR is dropped, so lines that end in a bare LF are read too.
        if (length > 0 && line[length - 1] == '\r') --length;
        bool good;
        if (lineNumber == 0) {
            good = LineIs(line, length, kHeaderLine);
        } else if (lineNumber == 1) {
            good = true;
            if (LineIs(line, length, PhaseWord(UpdatePhase::kDrafting))) {
                phase = UpdatePhase::kDrafting;
            } else if (LineIs(line, length, PhaseWord(UpdatePhase::kSwapping))) {
                phase = UpdatePhase::kSwapping;
            } else if (LineIs(line, length, PhaseWord(UpdatePhase::kCommitted))) {
                phase = UpdatePhase::kCommitted;
            } else {
                good = false;
            }
        } else if (LineIs(line, length, kEndLine)) {
            // Any line after this one fails at the top of the loop, because ended is now set.
            good = ended = true;
        } else {
            const bool old = LineStarts(line, length, kFileOld);
            good = old || LineStarts(line, length, kFileNew);
            const size_t prefixLength = strlen(kFileOld);
            char name[kPackageNameBytes];
            // This is used only once a prefix has matched, and then length is at least seven.
            const size_t nameLength = length - prefixLength;
            if (good) good = nameLength > 0 && nameLength < sizeof name;
            if (good) {
                memcpy(name, line + prefixLength, nameLength);
                name[nameLength] = '\0';
                // strlen stops at a NUL byte inside the name, so such a line is rejected.
                good = strlen(name) == nameLength && Add(name, old);
            }
        }
        if (!good) {
            Reserve(0);
            return false;
        }
        ++lineNumber;
        start = end + 1;
    }
    // Every line was whole but none of them was the end line, so nothing is kept.
    if (!ended) Reserve(0);
    return ended;
}
