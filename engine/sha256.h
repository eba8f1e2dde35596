// SHA-256, fed in pieces as the bytes of a copy go by, so that a file is
// read once for the copy and its check.
#ifndef ENGINE_SHA256_H
#define ENGINE_SHA256_H

#include <cstddef>
#include <cstdint>

constexpr size_t kSha256Bytes = 32;

struct Sha256 {
    uint32_t state[8];
    uint64_t totalBytes;
    unsigned char block[64];
    size_t blockBytes;

    Sha256() { Reset(); }
    void Reset();
    void Add(const void* data, size_t bytes);
    // The digest of everything added since the last reset.
    void Finish(unsigned char digest[kSha256Bytes]);
};

// Whether the processor's SHA instructions are used where it has them
// (true); the portable rounds otherwise. Tests turn it off to check those.
extern bool g_sha256UseProcessorInstructions;

// Reads 64 hexadecimal digits (either case) into a digest; false for any
// other text.
bool ParseSha256Hex(const char* hex, size_t hexChars, unsigned char digest[kSha256Bytes]);

#endif
