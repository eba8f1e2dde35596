// The list of an update package's files that a release build of update.exe
// carries: each file's name, size and SHA-256, one line a file:
//   <64 hexadecimal digits> <size in bytes> <name as the title's lists spell it>
// Lines end with LF or CRLF; names are code page 932 bytes.
#ifndef ENGINE_PACKAGE_LIST_H
#define ENGINE_PACKAGE_LIST_H

#include <cstddef>
#include <cstdint>

#include "engine/sha256.h"

// Room for one name, as in a slot of the title's lists.
constexpr size_t kPackageNameBytes = 128;

struct PackageEntry {
    char name[kPackageNameBytes];
    uint64_t bytes;
    unsigned char sha256[kSha256Bytes];
};

struct PackageList {
    PackageEntry* entries = nullptr;
    size_t count = 0;

    PackageList() = default;
    PackageList(const PackageList&) = delete;
    PackageList& operator=(const PackageList&) = delete;
    ~PackageList() { Clear(); }

    // Takes the list's text in place of the one held. False, and no list
    // held, when any line is not of the form above, a name comes twice or
    // there is no line at all: a list that cannot be read vouches for
    // nothing.
    bool Parse(const char* text, size_t textBytes);
    void Clear();
    bool Empty() const { return count == 0; }
    // The entry of that name (as the lists spell it), or null.
    const PackageEntry* Find(const char* name) const;
};

#endif
