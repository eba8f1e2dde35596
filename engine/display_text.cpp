/*
 * Turns program bytes and path bytes into UTF-16 DisplayTexts, each by its own code page, and
 * feeds them to message boxes, window texts and shortcut file names. Format converts its format
 * first, so its arguments must already be wide.
 */
#include "engine/display_text.h"

#include <cstdarg>
#include <cwchar>

namespace {

DisplayText Converted(UINT codePage, const char* bytes) {
    DisplayText converted;
    // A text that fails to convert, or does not fit the 1,024 characters, yields an empty text
    // rather than a partial one.
    if (MultiByteToWideChar(codePage, 0, bytes, -1, converted.text,
                            static_cast<int>(DisplayText::kChars)) == 0) {
        converted.text[0] = L'\0';
    }
    return converted;
}

}  // namespace

DisplayText DisplayText::Program(const char* text) { return Converted(kProgramCodePage, text); }

DisplayText DisplayText::Path(const char* path) { return Converted(CP_ACP, path); }

DisplayText DisplayText::Format(const char* format, ...) {
    const DisplayText wideFormat = Program(format);
    DisplayText formatted;
    va_list values;
    va_start(values, format);
    // wvsprintfW writes at most 1,024 characters, the size of the text.
    wvsprintfW(formatted.text, wideFormat.text, values);
    va_end(values);
    return formatted;
}

int ShowMessage(HWND owner, const char* text, const char* caption, UINT style) {
    return ShowMessage(owner, DisplayText::Program(text), caption, style);
}

int ShowMessage(HWND owner, const DisplayText& text, const char* caption, UINT style) {
    return MessageBoxW(owner, text.text, DisplayText::Program(caption).text, style);
}

void ShowText(HWND window, const char* text) { ShowText(window, DisplayText::Program(text)); }

void ShowText(HWND window, const DisplayText& text) { SetWindowTextW(window, text.text); }

bool ShortcutFileName(const char* groupFolder, const char* shortcutName, wchar_t* file,
                      size_t fileChars) {
    const DisplayText folder = DisplayText::Path(groupFolder);
    const DisplayText name = DisplayText::Program(shortcutName);
    const size_t folderLength = wcslen(folder.text);
    const size_t nameLength = wcslen(name.text);
    static const wchar_t kExtension[] = L".lnk";
    // Folder, backslash, name and the four characters of .lnk: a 10-character folder and a
    // 6-character name need 21, so fileChars must be at least 22 to hold the terminator.
    const size_t length = folderLength + 1 + nameLength + (sizeof kExtension / sizeof(wchar_t) - 1);
    // An empty folder or name, which a failed conversion also yields, gives no file name.
    if (fileChars == 0 || folderLength == 0 || nameLength == 0 || length >= fileChars) {
        if (fileChars > 0) file[0] = L'\0';
        return false;
    }
    wmemcpy(file, folder.text, folderLength);
    file[folderLength] = L'\\';
    wmemcpy(file + folderLength + 1, name.text, nameLength);
    // The extension's size counts its terminating null, so this copy also ends the name.
    wmemcpy(file + folderLength + 1 + nameLength, kExtension, sizeof kExtension / sizeof(wchar_t));
    return true;
}
