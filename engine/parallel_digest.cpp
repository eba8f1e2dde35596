/*
 * Hashes bytes on a second thread using two batches. Add fills the current batch. HandOver waits
 * on done until the thread has finished the other batch, marks the full one as handed, signals
 * ready and switches batches. Finish hands over a partial batch and waits for it, then sets
 * stopping and wakes the thread so that it returns. Start calls Finish on failure, so whatever was
 * made is released.
 */
#include "engine/parallel_digest.h"

#include <cstdlib>
#include <cstring>

#include "engine/allocation.h"

bool ParallelDigest::Start(Sha256* target) {
    digest = target;
    ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    done = CreateEventW(nullptr, FALSE, TRUE, nullptr);  // nothing handed over yet
    if (ready != nullptr && done != nullptr) {
        batches[0] = AllocateArray<unsigned char>(kBatchBytes);
        batches[1] = AllocateArray<unsigned char>(kBatchBytes);
        thread = CreateThread(nullptr, 0, HashBatches, this, 0, nullptr);
    }
    // The thread is null if either event or the thread itself could not be made.
    if (thread != nullptr) return true;
    Finish();
    return false;
}

DWORD WINAPI ParallelDigest::HashBatches(void* self) {
    auto* parallel = static_cast<ParallelDigest*>(self);
    for (;;) {
        WaitForSingleObject(parallel->ready, INFINITE);
        if (parallel->stopping) return 0;
        parallel->digest->Add(parallel->batches[parallel->handed], parallel->fill[parallel->handed]);
        SetEvent(parallel->done);
    }
}

void ParallelDigest::HandOver() {
    WaitForSingleObject(done, INFINITE);  // the other batch is free again
    handed = current;
    SetEvent(ready);
    current = 1 - current;
    fill[current] = 0;
}

void ParallelDigest::Add(const void* data, size_t bytes) {
    const auto* in = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        // The chunk taken is the smaller of the bytes left and the batch's free room: with
        // 1,048,000 bytes filled and 1000 added, 576 complete the batch and 424 start the next
        // one.
        const size_t take = bytes < kBatchBytes - fill[current] ? bytes : kBatchBytes - fill[current];
        memcpy(batches[current] + fill[current], in, take);
        fill[current] += take;
        in += take;
        bytes -= take;
        if (fill[current] == kBatchBytes) HandOver();
    }
}

void ParallelDigest::Finish() {
    if (thread != nullptr) {
        if (fill[current] > 0) HandOver();
        // This waits until the last batch is hashed, so setting stopping cannot cut it off.
        WaitForSingleObject(done, INFINITE);
        stopping = true;
        SetEvent(ready);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
    if (ready != nullptr) CloseHandle(ready);
    if (done != nullptr) CloseHandle(done);
    ready = done = nullptr;
    free(batches[0]);
    free(batches[1]);
    batches[0] = batches[1] = nullptr;
}
