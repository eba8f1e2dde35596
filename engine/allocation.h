// Arrays of plain records on the C heap: the programs carry no C++
// allocator (and with it no exception machinery). Exhausted memory ends
// the program.
#ifndef ENGINE_ALLOCATION_H
#define ENGINE_ALLOCATION_H

#include <cstddef>
#include <cstdlib>

// count zeroed records (at least one); release with free.
template <typename T>
T* AllocateArray(size_t count) {
    void* block = calloc(count > 0 ? count : 1, sizeof(T));
    if (block == nullptr) abort();
    return static_cast<T*>(block);
}

#endif
