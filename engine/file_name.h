// Every path that reaches a file leaves the program here, through the "W"
// functions. A path is joined from its parts, each turned into UTF-16 by
// its own code page: folders the system gave (the program's folder, the
// disc's root, the folder picker's choice, the shell's folders, and the
// record that keeps them) are in the ANSI code page; names of the title's
// lists and the profile's names are code page 932 bytes. On a Japanese
// Windows the two are one; elsewhere a list's 音声.pac still names 音声.pac.
#ifndef ENGINE_FILE_NAME_H
#define ENGINE_FILE_NAME_H

#include <windows.h>

#include <cstddef>
#include <initializer_list>

// One part of a path and the code page its bytes are in.
struct FilePart {
    const char* bytes;
    UINT codePage;
};
// A folder or path the system gave, in the ANSI code page.
inline FilePart SystemPart(const char* path) { return {path, CP_ACP}; }
// A name of the title's lists or profile, in code page 932.
inline FilePart TitlePart(const char* name) { return {name, 932}; }

struct FileName {
    // The paths the file functions take whole.
    static constexpr size_t kChars = MAX_PATH;
    wchar_t text[kChars] = {};

    // Joins the parts with single backslashes ("%s\%s") and appends suffix.
    // False, and the text empty, when a part is empty or not text of its
    // code page, or the whole does not fit: a path is never cut short into
    // another.
    bool Join(std::initializer_list<FilePart> parts, const wchar_t* suffix = L"");
    // True when the name holds a path (it was joined).
    bool Named() const { return text[0] != L'\0'; }
};

// The file functions the engine uses, on names of this layer.
bool FileNameIsAbsent(const FileName& name);
DWORD FileNameAttributes(const FileName& name);

#endif
