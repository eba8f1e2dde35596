// File facts the copies rely on. The checked copy itself is an operation
// of the engine record (SetupEngine::CopyFileChecked, engine/setup_engine.h);
// its block reads and writes are a seam (engine/seams.h).
#ifndef ENGINE_FILE_COPY_H
#define ENGINE_FILE_COPY_H

#include <cstdint>

#include "engine/file_name.h"

// True when both paths name the same file or folder: the same volume and
// file index, however differently the paths are spelled.
bool SameFile(const FileName& first, const FileName& second);
// True when nothing is there under the path (in the ANSI code page): file
// or path not found; a file that exists but cannot be read is not absent.
bool FileIsAbsent(const char* path);
// The low 32 bits of a file's size, read without opening it, so other
// programs holding it open do not matter. False when it cannot be read.
bool ReadFileSize(const FileName& path, uint32_t* bytes);

#endif
