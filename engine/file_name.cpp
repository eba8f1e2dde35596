#include "engine/file_name.h"

#include <climits>
#include <cstring>
#include <cwchar>

bool FileName::Join(std::initializer_list<FilePart> parts, const wchar_t* suffix) {
    size_t used = 0;
    bool first = true;
    auto fail = [&] {
        text[0] = L'\0';
        return false;
    };
    for (const FilePart& part : parts) {
        if (!first) {
            if (used + 1 >= kChars) return fail();
            text[used++] = L'\\';
        }
        first = false;
        // An empty part would make "\\name", the root of the current drive.
        const int bytes = static_cast<int>(strnlen(part.bytes, INT_MAX - 1));
        if (bytes == 0) return fail();
        if (used + 1 >= kChars) return fail();
        // Bytes that are no text of their code page name no file.
        const int chars = MultiByteToWideChar(part.codePage, MB_ERR_INVALID_CHARS, part.bytes, bytes,
                                              text + used, static_cast<int>(kChars - 1 - used));
        if (chars <= 0) return fail();
        used += static_cast<size_t>(chars);
    }
    const size_t suffixChars = wcslen(suffix);
    if (used + suffixChars >= kChars) return fail();
    wmemcpy(text + used, suffix, suffixChars);
    used += suffixChars;
    text[used] = L'\0';
    return true;
}

DWORD FileNameAttributes(const FileName& name) {
    return name.Named() ? GetFileAttributesW(name.text) : INVALID_FILE_ATTRIBUTES;
}

bool FileNameIsAbsent(const FileName& name) {
    if (!name.Named()) return false;  // not named: it may be there all the same
    if (GetFileAttributesW(name.text) != INVALID_FILE_ATTRIBUTES) return false;
    // Only "not there" is absent; a file that cannot be read is not.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
