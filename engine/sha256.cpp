// SHA-256 as FIPS 180-4 defines it.
#include "engine/sha256.h"

#include <atomic>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Set only on x86 and x64 builds, where cpuid.h and the intrinsics exist; on any other build
// CompressBlocks always takes the portable Compress.
#define KIT_SHA_INSTRUCTIONS 1
#endif

// Read on every CompressBlocks call rather than once, so a test can switch it off between digests
// and reach the portable rounds on any processor.
bool g_sha256UseProcessorInstructions = true;

namespace {

// The 64 per-round constants: indexed by round in Compress, and read four at a time, one group per
// load, in CompressWithShaInstructions.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Callers pass counts from 2 to 25; a count of 0 would shift by 32, which C++ leaves undefined.
inline uint32_t RotateRight(uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

// Runs one 64-byte block through 64 rounds and adds the result into state; all arithmetic wraps
// modulo 2^32 because it is unsigned.
void Compress(uint32_t state[8], const unsigned char* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // The block's bytes are read as big-endian words, so bytes 00 01 02 03 give w[0] =
        // 0x00010203 whatever the host's byte order.
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
               (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
    }
    // Each later word mixes four earlier ones; for example, w[16] is built from w[0], w[1], w[9]
    // and w[14].
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding the working values back, rather than replacing state, chains this block to every
    // block before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#ifdef KIT_SHA_INSTRUCTIONS
// The processor's SHA extensions (with SSSE3 and SSE4.1 beside them).
bool ProcessorHasShaInstructions() {
    unsigned a, b, c, d;
    // Leaf 1 reports SSSE3 and SSE4.1 in ecx, and leaf 7, subleaf 0, reports the SHA extensions in
    // ebx; a processor that cannot answer either leaf counts as lacking them.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

// The same rounds through the SHA instructions, four at a time. The stack
// is realigned on entry: 32-bit Windows keeps it to 4 bytes only.
__attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer)) void CompressWithShaInstructions(
    uint32_t state[8], const unsigned char* data, size_t blocks) {
    // The shuffle that makes the loaded bytes the same big-endian words that Compress builds.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The eight state words are rearranged into the two registers the rounds instruction works on;
    // the stores at the end undo this after the last block.
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        // Kept so they can be added back after the 64 rounds, as Compress adds its working values
        // into state.
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i w[4];
        // Sixteen groups of four rounds; w holds only the last four groups' words, and group & 3
        // picks the slot to reuse.
        for (int group = 0; group < 16; ++group) {
            __m128i words;
            if (group < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteOrder);
            } else {
                // From group 4 on, the next four words come from the four groups before it; for
                // example, group 4 reads groups 0 to 3 and then overwrites w[0].
                words = _mm_sha256msg1_epu32(w[group & 3], w[(group + 1) & 3]);
                words = _mm_add_epi32(words, _mm_alignr_epi8(w[(group + 3) & 3], w[(group + 2) & 3], 4));
                words = _mm_sha256msg2_epu32(words, w[(group + 3) & 3]);
            }
            w[group & 3] = words;
            __m128i message = _mm_add_epi32(
                words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
            // Each rounds instruction runs two rounds, and the shuffle hands the second call the
            // group's other two message words.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Puts the words back from the register order into state[0..7] in order, ready for the next
    // call or for Finish.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

void CompressBlocks(uint32_t state[8], const unsigned char* data, size_t blocks) {
#ifdef KIT_SHA_INSTRUCTIONS
    // Asked once; two threads asking at once get the same answer. (A local
    // static with a computed start would bring the C++ runtime's guards.)
    static std::atomic<int> hasInstructions{-1};
    // A value of -1 means the processor has not been asked yet; after the first call the value
    // stays 1 or 0 for the life of the process.
    if (hasInstructions.load() < 0) hasInstructions.store(ProcessorHasShaInstructions() ? 1 : 0);
    if (hasInstructions.load() == 1 && g_sha256UseProcessorInstructions) {
        CompressWithShaInstructions(state, data, blocks);
        return;
    }
#endif
    // blocks may be 0, as when Add has fewer than 64 bytes left; then nothing is compressed.
    for (; blocks > 0; --blocks, data += 64) Compress(state, data);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The constructor calls this too; a new digest after Finish needs a Reset, because Finish leaves
// the padded state behind.
void Sha256::Reset() {
    static constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(state, kInitial, sizeof state);
    totalBytes = 0;
    blockBytes = 0;
}

// Between calls blockBytes stays below 64, because a full buffer is compressed at once.
void Sha256::Add(const void* data, size_t bytes) {
    const auto* in = static_cast<const unsigned char*>(data);
    totalBytes += bytes;
    if (blockBytes > 0) {
        // Fills the held block first: with 60 bytes held and 10 added, 4 bytes complete it and the
        // other 6 go on below.
        const size_t take = bytes < 64 - blockBytes ? bytes : 64 - blockBytes;
        memcpy(block + blockBytes, in, take);
        blockBytes += take;
        in += take;
        bytes -= take;
        // Still short of 64 bytes, or nothing was added: everything is kept for a later call.
        if (blockBytes < 64) return;
        CompressBlocks(state, block, 1);
        blockBytes = 0;
    }
    // Whole blocks straight from the caller's buffer.
    const size_t blocks = bytes / 64;
    CompressBlocks(state, in, blocks);
    in += 64 * blocks;
    bytes -= 64 * blocks;
    // The remainder, 0 to 63 bytes, waits in block, so the caller's buffer need not outlive the
    // call.
    memcpy(block, in, bytes);
    blockBytes = bytes;
}

void Sha256::Finish(unsigned char digest[kSha256Bytes]) {
    // Taken before any padding is added, because Add counts the padding bytes into totalBytes as
    // well.
    const uint64_t totalBits = totalBytes * 8;
    const unsigned char marker = 0x80;
    Add(&marker, 1);
    const unsigned char zero = 0;
    while (blockBytes != 56) Add(&zero, 1);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(totalBits >> (56 - 8 * i));
    // These eight bytes complete the last block, which Add compresses, so blockBytes is 0
    // afterwards.
    Add(length, sizeof length);
    for (int i = 0; i < 8; ++i) {
        // Each state word is written big-endian.
        digest[4 * i] = static_cast<unsigned char>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(state[i]);
    }
}

bool ParseSha256Hex(const char* hex, size_t hexChars, unsigned char digest[kSha256Bytes]) {
    // Exactly 64 characters are read and nothing past them, so hex needs no terminator.
    if (hexChars != 2 * kSha256Bytes) return false;
    for (size_t i = 0; i < kSha256Bytes; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        // On a bad digit, the bytes before it are already written to digest.
        if (high < 0 || low < 0) return false;
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}
