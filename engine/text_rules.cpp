#include "engine/text_rules.h"

#include <cstring>

bool CopyText(char* dst, size_t dstSize, const char* src) {
    if (dstSize == 0) return false;
    size_t length = strlen(src);
    if (length >= dstSize) {
        dst[0] = '\0';
        return false;
    }
    memcpy(dst, src, length + 1);
    return true;
}

bool JoinPath(char* out, size_t outSize, std::initializer_list<const char*> parts,
              const char* suffix) {
    if (outSize == 0) return false;
    size_t used = 0;
    bool first = true;
    auto append = [&](const char* text) {
        size_t length = strlen(text);
        if (used + length >= outSize) return false;
        memcpy(out + used, text, length);
        used += length;
        return true;
    };
    for (const char* part : parts) {
        if ((!first && !append("\\")) || !append(part)) {
            out[0] = '\0';
            return false;
        }
        first = false;
    }
    if (!append(suffix)) {
        out[0] = '\0';
        return false;
    }
    out[used] = '\0';
    return true;
}

namespace {

// Lead bytes of the code page paths are written in, as (first, last) pairs
// ended by a zero pair: code page 932's until start-up takes the system's.
unsigned char g_leadByteRanges[kLeadByteRangeBytes + 2] = {0x81, 0x9F, 0xE0, 0xFC};

}  // namespace

void UseLeadByteRanges(const unsigned char* ranges) {
    memset(g_leadByteRanges, 0, sizeof g_leadByteRanges);
    for (size_t k = 0; k + 1 < kLeadByteRangeBytes && (ranges[k] != 0 || ranges[k + 1] != 0); k += 2) {
        g_leadByteRanges[k] = ranges[k];
        g_leadByteRanges[k + 1] = ranges[k + 1];
    }
}

bool IsLeadByte(char byte) {
    const unsigned char value = static_cast<unsigned char>(byte);
    for (size_t k = 0; g_leadByteRanges[k] != 0 || g_leadByteRanges[k + 1] != 0; k += 2) {
        if (value >= g_leadByteRanges[k] && value <= g_leadByteRanges[k + 1]) return true;
    }
    return false;
}

const char* NextChar(const char* text) {
    // A lead byte at the very end stands alone: the terminator is no trail.
    return IsLeadByte(*text) && text[1] != '\0' ? text + 2 : text + 1;
}

namespace {

// The last character of the text for which the test holds, or null.
template <typename Test>
char* LastCharWhere(char* text, Test test) {
    char* last = nullptr;
    for (char* p = text; *p != '\0'; p = const_cast<char*>(NextChar(p))) {
        if (test(*p)) last = p;
    }
    return last;
}

bool IsBackslash(char c) { return c == '\\'; }

}  // namespace

bool CutAtLastBackslash(char* path) {
    char* last = LastCharWhere(path, IsBackslash);
    if (last == nullptr) return false;
    *last = '\0';
    return true;
}

bool RemoveTrailingBackslash(char* path) {
    // The last character, not the last byte: 表 ends in the byte 0x5C.
    char* last = nullptr;
    for (char* p = path; *p != '\0'; p = const_cast<char*>(NextChar(p))) last = p;
    if (last == nullptr || *last != '\\') return false;
    *last = '\0';
    return true;
}

namespace {

// Bytes of the path's root: 3 for "c:\", 2 for a drive-relative "c:", 1 for
// "\", and for a share everything up to and including the backslash after
// its share name ("\\srv\share\"); 0 for a relative path.
size_t RootLength(const char* path) {
    if (path[0] != '\0' && path[1] == ':') return path[2] == '\\' ? 3 : 2;
    if (path[0] != '\\') return 0;
    if (path[1] != '\\') return 1;
    const char* p = path + 2;
    for (int component = 0; component < 2; ++component) {
        while (*p != '\0' && *p != '\\') p = NextChar(p);
        if (*p == '\0') return static_cast<size_t>(p - path);
        ++p;  // past the backslash that ends the server or the share name
    }
    return static_cast<size_t>(p - path);
}

// Bytes of the text up to its first backslash (as strcspn with "\\").
size_t BytesBeforeBackslash(const char* text) {
    const char* p = text;
    while (*p != '\0' && *p != '\\') p = NextChar(p);
    return static_cast<size_t>(p - text);
}

}  // namespace

bool ToParentFolder(char* path) {
    const size_t root = RootLength(path);
    // A trailing backslash other than the root's names the same folder.
    while (strlen(path) > root && strlen(path) > 1 && RemoveTrailingBackslash(path)) {
    }
    if (root > 0 && strlen(path) <= root) return false;
    char* last = LastCharWhere(path, IsBackslash);
    if (last == nullptr || last[1] == '\0') return false;
    if (static_cast<size_t>(last - path) < root) {
        path[root] = '\0';  // "c:\folder" -> "c:\", "\\srv\share\folder" -> "\\srv\share\"
    } else {
        *last = '\0';
    }
    return true;
}

namespace {

// True when a component of the path is nothing but dots: "." and ".." name
// another folder than the one they stand in ("c:\Games\..\.." is c:\).
bool HasDotsOnlyComponent(const char* path) {
    size_t length = 0, dots = 0;
    for (const char* p = path;; p = NextChar(p)) {
        if (*p == '\0' || IsPathSeparator(*p)) {
            if (length > 0 && dots == length) return true;
            if (*p == '\0') return false;
            length = dots = 0;
        } else {
            ++length;
            if (*p == '.') ++dots;
        }
    }
}

bool NamesAVolume(const char* path) {
    const char letter = path[0];
    if (((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) && path[1] == ':' &&
        path[2] == '\\') {
        return true;
    }
    if (path[0] != '\\' || path[1] != '\\') return false;
    const char* server = path + 2;
    size_t serverLength = BytesBeforeBackslash(server);
    if (serverLength == 0 || server[serverLength] != '\\') return false;
    // "\\.\" and "\\?\" name devices and raw paths, not a server's share.
    if (serverLength == 1 && (server[0] == '.' || server[0] == '?')) return false;
    const char* share = server + serverLength + 1;
    return BytesBeforeBackslash(share) > 0;
}

}  // namespace

bool IsAbsoluteFolderPath(const char* path) {
    return NamesAVolume(path) && !HasDotsOnlyComponent(path);
}

bool CutAtLastSeparator(char* path) {
    char* last = LastCharWhere(path, IsPathSeparator);
    if (last == nullptr) return false;
    *last = '\0';
    return true;
}

bool CopySizeIsWrong(uint32_t sourceBytes, uint32_t destinationBytes) {
    int64_t source = sourceBytes;
    int64_t destination = destinationBytes;
    return destination > source + kCopySizeTolerance ||
           destination < source - static_cast<int64_t>(kCopySizeTolerance);
}

uint32_t WholeMegabytes(uint64_t bytes) {
    return static_cast<uint32_t>(bytes >> 20);
}

int32_t DriveKindCode(unsigned int driveType) {
    switch (driveType) {
        case 2: return 3;  // DRIVE_REMOVABLE
        case 3: return 1;  // DRIVE_FIXED
        case 4: return 5;  // DRIVE_REMOTE
        case 5: return 2;  // DRIVE_CDROM
        case 6: return 4;  // DRIVE_RAMDISK
        default: return 0; // DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR, anything else
    }
}
