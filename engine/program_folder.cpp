// The running program's own folder, and paths the system gives in UTF-16,
// as ANSI paths that name the same files.
#include "engine/program_folder.h"

#include <windows.h>

#include <climits>
#include <cwchar>

#include "engine/seams.h"
#include "engine/text_rules.h"

DWORD(WINAPI* g_shortPathName)(const wchar_t*, wchar_t*, DWORD) = GetShortPathNameW;

bool AnsiFromWide(const wchar_t* wide, char* ansi, size_t ansiBytes) {
    if (ansiBytes == 0) return false;
    // UTF-8 writes every character; it refuses the look-alike flag and the
    // report of lost characters, and is asked to refuse broken text instead.
    const bool utf8 = GetACP() == CP_UTF8;
    BOOL lost = FALSE;
    const int capacity = ansiBytes > INT_MAX ? INT_MAX : static_cast<int>(ansiBytes);
    const int written = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                                            wide, -1, ansi, capacity, nullptr,
                                            utf8 ? nullptr : &lost);
    if (written == 0 || lost) {
        ansi[0] = '\0';
        return false;
    }
    return true;
}

bool ProgramFolderPath(char* folder, size_t folderBytes) {
    if (folderBytes == 0) return false;
    folder[0] = '\0';
    // The ANSI form of the program's path would come back with "?" or a
    // look-alike letter where the code page lacks one, and name nothing.
    wchar_t path[kLongTextBytes];
    const DWORD length = GetModuleFileNameW(nullptr, path, kLongTextBytes);
    if (length == 0 || length >= kLongTextBytes) return false;
    wchar_t* last = wcsrchr(path, L'\\');
    if (last == nullptr) return false;
    *last = L'\0';
    if (AnsiFromWide(path, folder, folderBytes)) return true;
    // A folder such as "Zoë" on a Japanese Windows: its short name opens it.
    wchar_t shortPath[kLongTextBytes];
    const DWORD shortLength = g_shortPathName(path, shortPath, kLongTextBytes);
    return shortLength > 0 && shortLength < kLongTextBytes &&
           AnsiFromWide(shortPath, folder, folderBytes);
}
