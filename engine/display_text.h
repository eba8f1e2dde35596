// What a person reads leaves the program here, through the "W" functions.
// The program's own texts (messages, captions, the title profile's names)
// are code page 932 bytes; paths the system gave are in its ANSI code
// page; windows, boxes and shortcut names take UTF-16. Each part is turned
// into UTF-16 by its own code page. On a Japanese Windows the two code
// pages are one, and every window reads as it always did.
#ifndef ENGINE_DISPLAY_TEXT_H
#define ENGINE_DISPLAY_TEXT_H

#include <windows.h>

#include <cstddef>

// The code page of every text the program carries.
constexpr UINT kProgramCodePage = 932;

// A text in UTF-16, ready for a window, a box or a file name. The engine's
// texts fit it: none is longer than its 1,023 characters.
struct DisplayText {
    static constexpr size_t kChars = 1024;
    wchar_t text[kChars] = {};

    // A text of the program or of the title profile.
    static DisplayText Program(const char* text);
    // A path the system gave, or one joined from such paths.
    static DisplayText Path(const char* path);
    // A program format whose %s take the .text of other display texts and
    // whose %d take numbers.
    static DisplayText Format(const char* format, ...);
};

// A message box; the caption and a text given as bytes are program texts.
int ShowMessage(HWND owner, const char* text, const char* caption, UINT style);
int ShowMessage(HWND owner, const DisplayText& text, const char* caption, UINT style);

// The text of a window or control; bytes given are a program text.
void ShowText(HWND window, const char* text);
void ShowText(HWND window, const DisplayText& text);

// The file of a shortcut: the group folder (a path), a backslash, the
// shortcut's name (a program text) and ".lnk". False when it does not fit.
bool ShortcutFileName(const char* groupFolder, const char* shortcutName, wchar_t* file,
                      size_t fileChars);

#endif
