// A digest taken on a thread of its own while a copy goes on: the copy
// hands over each block it read, and the hash of a file costs the copy
// little more than one more pass over bytes already in the cache.
#ifndef ENGINE_PARALLEL_DIGEST_H
#define ENGINE_PARALLEL_DIGEST_H

#include <windows.h>

#include <cstddef>

#include "engine/sha256.h"

struct ParallelDigest {
    // Blocks are gathered into batches of this size before they are handed
    // over, so the two threads meet once a mebibyte, not once a block.
    static constexpr size_t kBatchBytes = 1 << 20;

    Sha256* digest = nullptr;
    unsigned char* batches[2] = {};
    size_t fill[2] = {};
    int current = 0;  // the batch being filled
    int handed = 0;   // the batch the thread hashes
    bool stopping = false;
    HANDLE thread = nullptr;
    HANDLE ready = nullptr;  // a batch was handed over (or the thread is to end)
    HANDLE done = nullptr;   // the thread has finished the batch handed over

    ParallelDigest() = default;
    ParallelDigest(const ParallelDigest&) = delete;
    ParallelDigest& operator=(const ParallelDigest&) = delete;
    ~ParallelDigest() { Finish(); }

    // False when no thread could be had: then the caller hashes itself.
    bool Start(Sha256* target);
    void Add(const void* data, size_t bytes);
    // Every byte added is in the digest when it returns; the thread is gone.
    void Finish();

private:
    void HandOver();
    static DWORD WINAPI HashBatches(void* self);
};

#endif
