// The checked file copy: 64 KiB chunks through one static buffer, the abort
// handshake between chunks, and a size check with a whole-file fallback.
#include "engine/file_copy.h"

#include <windows.h>

#include <cstdio>

#include "engine/file_name.h"
#include "engine/seams.h"
#include "engine/setup_engine.h"
#include "engine/sha256.h"
#include "engine/text_rules.h"

namespace {

// The one transfer buffer of every chunked copy; one copy at a time.
char g_copyBuffer[kCopyChunkBytes];

size_t ReadBlock(void* buffer, size_t bytes, FILE* stream) {
    return fread(buffer, 1, bytes, stream);
}

size_t WriteBlock(const void* buffer, size_t bytes, FILE* stream) {
    return fwrite(buffer, 1, bytes, stream);
}

BOOL CopyWhole(const wchar_t* source, const wchar_t* destination) {
    return CopyFileW(source, destination, FALSE);
}

// Moves cancelState from "requested" to "seen by the copy". A plain load and
// store: while a copy runs the only other writer stores "requested".
bool TakeAbortRequest(std::atomic<int32_t>& cancelState) {
    if (cancelState.load() != kCancelRequested) return false;
    cancelState.store(kCancelSeenByCopy);
    return true;
}

// Opens a file or folder for nothing but its identity; any other program
// may hold it in any way.
HANDLE OpenForIdentity(const FileName& path) {
    return CreateFileW(path.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The digest of a whole file, read through the copy buffer; false when it
// cannot be read to its end.
bool DigestOfFile(const FileName& path, Sha256* digest) {
    digest->Reset();
    FILE* stream = _wfopen(path.text, L"rb");
    if (stream == nullptr) return false;
    size_t n;
    while ((n = g_copyStreamOps.read(g_copyBuffer, kCopyChunkBytes, stream)) > 0) {
        digest->Add(g_copyBuffer, n);
        if (n < kCopyChunkBytes) break;
    }
    const bool read = feof(stream) != 0 && ferror(stream) == 0;
    fclose(stream);
    return read;
}

}  // namespace

CopyStreamOps StandardCopyStreamOps() { return {ReadBlock, WriteBlock, CopyWhole}; }
CopyStreamOps g_copyStreamOps = StandardCopyStreamOps();

bool SameFile(const FileName& first, const FileName& second) {
    if (!first.Named() || !second.Named()) return false;
    HANDLE a = OpenForIdentity(first);
    if (a == INVALID_HANDLE_VALUE) return false;
    HANDLE b = OpenForIdentity(second);
    bool same = false;
    if (b != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION infoA, infoB;
        same = GetFileInformationByHandle(a, &infoA) && GetFileInformationByHandle(b, &infoB) &&
               infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
               infoA.nFileIndexLow == infoB.nFileIndexLow;
        CloseHandle(b);
    }
    CloseHandle(a);
    return same;
}

bool FileIsAbsent(const char* path) {
    FileName name;
    name.Join({SystemPart(path)});
    return FileNameIsAbsent(name);
}

bool ReadFileSize(const FileName& path, uint32_t* bytes) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path.Named() || !GetFileAttributesExW(path.text, GetFileExInfoStandard, &data)) return false;
    *bytes = data.nFileSizeLow;
    return true;
}

uint32_t SetupEngine::FileSize(const FileName& path) {
    uint32_t bytes = 0;
    return ReadFileSize(path, &bytes) ? bytes : 0;
}

uint32_t SetupEngine::FileSize(const char* path) {
    FileName name;
    name.Join({SystemPart(path)});
    return FileSize(name);
}

uint32_t SetupEngine::SelectedBytes() {
    uint32_t total = 0;
    for (int32_t i = firstIndex; installFiles[i][0] != '\0'; ++i) {
        if (i == endIndex) break;
        if (!IsSelected(i)) continue;
        FileName path;
        // A path that does not fit names no file and adds nothing.
        if (path.Join({SystemPart(sourceDir), TitlePart(installFiles[i])})) total += FileSize(path);
    }
    return total;
}

CopyOutcome SetupEngine::CopyFileChecked(const char* destination, const char* source,
                                         bool* destinationWritten, Sha256* digest) {
    FileName to, from;
    to.Join({SystemPart(destination)});
    from.Join({SystemPart(source)});
    return CopyFileChecked(to, from, destinationWritten, digest);
}

CopyOutcome SetupEngine::CopyFileChecked(const FileName& destination, const FileName& source,
                                         bool* destinationWritten, Sha256* digest) {
    if (destinationWritten != nullptr) *destinationWritten = false;
    if (!destination.Named() || !source.Named()) return CopyOutcome::kFailed;
    // Opening the destination for writing would empty the source before a
    // byte of it was read: a file copied onto itself is already in place.
    if (SameFile(destination, source)) {
        bytesCopied.store(bytesCopied.load() + FileSize(source));
        return digest == nullptr || DigestOfFile(source, digest) ? CopyOutcome::kCopied
                                                                 : CopyOutcome::kFailed;
    }
    // An abort is seen before anything is opened: a file of an earlier copy
    // is never emptied after the player asked to stop.
    if (TakeAbortRequest(cancelState)) return CopyOutcome::kAborted;
    srcStream = _wfopen(source.text, L"rb");
    if (srcStream == nullptr) return CopyOutcome::kFailed;
    dstStream = _wfopen(destination.text, L"wb");
    if (dstStream == nullptr) {
        fclose(srcStream);
        srcStream = nullptr;
        return CopyOutcome::kFailed;
    }
    if (destinationWritten != nullptr) *destinationWritten = true;
    const uint32_t startValue = bytesCopied.load();

    // Whole: every block was read to the end of the source and written in
    // full. A lost write or a read error leaves a copy whose size may still
    // pass the size check, so such a copy counts as the wrong size.
    bool whole = true;
    for (;;) {
        size_t n = g_copyStreamOps.read(g_copyBuffer, kCopyChunkBytes, srcStream);
        bytesCopied.store(bytesCopied.load() + static_cast<uint32_t>(n));
        // The digest takes each block while it is still in the cache.
        if (digest != nullptr) digest->Add(g_copyBuffer, n);
        if (g_copyStreamOps.write(g_copyBuffer, n, dstStream) != n) {
            whole = false;  // a full drive: the rest would be lost too
            break;
        }
        if (n < kCopyChunkBytes) {
            // A short read is the end of the file or a read error.
            if (!feof(srcStream)) whole = false;
            break;
        }
        if (TakeAbortRequest(cancelState)) break;
    }
    // One that came while the last block was read is seen now, small files
    // (a single block) included, before the next file is touched.
    TakeAbortRequest(cancelState);
    fclose(srcStream);
    // The last buffered bytes are written now, and a full drive may refuse
    // them. The flush says so itself: Wine's fclose reports a failed final
    // flush as success.
    if (fflush(dstStream) != 0) whole = false;
    if (fclose(dstStream) != 0) whole = false;
    srcStream = dstStream = nullptr;

    // Stopped for an abort, or copied whole while one was already seen:
    // either way the copy is not checked, and the caller stops.
    if (cancelState.load() != kCancelNone) return CopyOutcome::kAborted;

    // A size that cannot be read at all says nothing about the copy.
    uint32_t sourceBytes = 0, destinationBytes = 0;
    bool sizesKnown = ReadFileSize(source, &sourceBytes) &&
                      ReadFileSize(destination, &destinationBytes);
    if (whole && !(sizesKnown && CopySizeIsWrong(sourceBytes, destinationBytes))) {
        return CopyOutcome::kCopied;
    }

    const bool copied = g_copyStreamOps.copyWhole(source.text, destination.text) != FALSE;
    bytesCopied.store(startValue + sourceBytes);
    // A whole-file copy has no chunk to lose: it counts only when it says
    // it worked and the destination has the source's very size.
    const bool repaired = copied && ReadFileSize(source, &sourceBytes) &&
                          ReadFileSize(destination, &destinationBytes) &&
                          sourceBytes == destinationBytes &&
                          (digest == nullptr || DigestOfFile(destination, digest));
    return repaired ? CopyOutcome::kCopied : CopyOutcome::kFailed;
}
