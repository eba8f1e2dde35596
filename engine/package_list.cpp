/*
 * Turns an update package's list text into an array of entries, one per line. Parse counts the
 * lines first to size the array, then hands each line, without its LF or CRLF, to ParseLine, which
 * checks the 64 hex digits, the decimal size and the name. Any bad or repeated line clears the
 * whole list.
 */
#include "engine/package_list.h"

#include <cstring>

#include "engine/allocation.h"

namespace {

// One line without its ending: digest, size and name, each checked.
bool ParseLine(const char* line, size_t length, PackageEntry* entry) {
    const size_t digestChars = 2 * kSha256Bytes;
    // The shortest line is 68 characters: 64 digits, a space, one size digit, a space and a
    // one-byte name.
    if (length < digestChars + 4 || line[digestChars] != ' ') return false;
    if (!ParseSha256Hex(line, digestChars, entry->sha256)) return false;
    size_t at = digestChars + 1;
    uint64_t bytes = 0;
    const size_t digitsStart = at;
    while (at < length && line[at] >= '0' && line[at] <= '9') {
        // At most 19 digits keeps the size below 10^19, within uint64_t, so the sum cannot wrap.
        if (at - digitsStart >= 19) return false;  // past any file size
        bytes = bytes * 10 + static_cast<uint64_t>(line[at] - '0');
        ++at;
    }
    if (at == digitsStart || at >= length || line[at] != ' ') return false;
    ++at;
    const size_t nameLength = length - at;
    // Room is left for the terminator, so a name may hold at most 127 bytes.
    if (nameLength == 0 || nameLength >= kPackageNameBytes) return false;
    for (size_t i = at; i < length; ++i) {
        // A NUL byte inside the name would cut it short when names are compared.
        if (line[i] == '\0') return false;
    }
    memcpy(entry->name, line + at, nameLength);
    entry->name[nameLength] = '\0';
    entry->bytes = bytes;
    return true;
}

}  // namespace

void PackageList::Clear() {
    free(entries);
    entries = nullptr;
    count = 0;
}

bool PackageList::Parse(const char* text, size_t textBytes) {
    Clear();
    size_t lines = 0;
    for (size_t i = 0; i < textBytes; ++i) {
        if (text[i] == '\n') ++lines;
    }
    // A last line with no newline still counts: "a\nb" has one LF but two lines.
    if (textBytes > 0 && text[textBytes - 1] != '\n') ++lines;
    if (lines == 0) return false;
    entries = AllocateArray<PackageEntry>(lines);
    for (size_t start = 0; start < textBytes;) {
        size_t end = start;
        while (end < textBytes && text[end] != '\n') ++end;
        size_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\r') --length;
        PackageEntry& entry = entries[count];
        // Find sees only entries below count, so the new entry is compared with earlier ones only.
        if (!ParseLine(text + start, length, &entry) || Find(entry.name) != nullptr) {
            Clear();
            return false;
        }
        ++count;
        start = end + 1;
    }
    if (count == 0) Clear();
    return count > 0;
}

const PackageEntry* PackageList::Find(const char* name) const {
    for (size_t i = 0; i < count; ++i) {
        if (strcmp(entries[i].name, name) == 0) return &entries[i];
    }
    return nullptr;
}
