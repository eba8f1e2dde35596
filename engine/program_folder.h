// The running program's own folder, and paths the system gives in UTF-16,
// as ANSI paths that name the same files.
#ifndef ENGINE_PROGRAM_FOLDER_H
#define ENGINE_PROGRAM_FOLDER_H

#include <cstddef>

// A path the system gave in UTF-16, as ANSI bytes that name the same file.
// False, and the text empty, when the ANSI code page cannot write it (no
// look-alike letters stand in) or it does not fit.
bool AnsiFromWide(const wchar_t* wide, char* ansi, size_t ansiBytes);
// The folder of the running program, without a trailing backslash, as an
// ANSI path that opens: asked for in UTF-16 and, where the ANSI code page
// cannot write it, spelled with its short names. False, and the text
// empty, when neither works or it does not fit.
bool ProgramFolderPath(char* folder, size_t folderBytes);

#endif
