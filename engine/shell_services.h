// What the kit takes from the Windows shell besides the engine's own
// operations (SetupEngine::CreateShortcuts, LaunchTitle, OpenReadme):
// special folders, opening a file, and the folder picker.
#ifndef ENGINE_SHELL_SERVICES_H
#define ENGINE_SHELL_SERVICES_H

#include <windows.h>

#include <cstddef>

// The folder picker and its owner.
struct FolderBrowser {
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;

    void Init(HINSTANCE instanceHandle, HWND ownerWindow);
    int Browse(char* buffer, size_t bufferBytes, int kind, int trailingBackslash);
};
int CALLBACK BrowseCallback(HWND picker, UINT notification, LPARAM value, LPARAM data);
extern FolderBrowser g_folderBrowser;

// The path of a shell special folder (CSIDL); empty when the shell does not
// know it or it does not fit.
bool SpecialFolderPath(int csidl, char* buffer, size_t bufferBytes);
// Opens a file through the shell; true when COM could be initialised.
bool LaunchFile(const char* path, const char* parameters);

#endif
