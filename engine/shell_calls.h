// The shell (shell32) and COM (ole32) calls the kit makes, loaded from the
// system folder when first called instead of imported: only the setup
// layout's shortcut, folder picker, README and launch commands need them,
// and Windows would otherwise load both DLLs, and the many DLLs they pull
// in, at every start of either program. Each wrapper takes what the
// platform's function takes; where the DLL or the function cannot be had,
// it answers as the function does when it fails.
#ifndef ENGINE_SHELL_CALLS_H
#define ENGINE_SHELL_CALLS_H

#include <windows.h>
#include <shlobj.h>

// SHGetSpecialFolderPathA; FALSE without shell32.
BOOL ShellSpecialFolderPath(HWND owner, char* path, int csidl, BOOL create);
// ShellExecuteA; a result of 32 or less (SE_ERR_DLLNOTFOUND) without shell32.
HINSTANCE ShellExecuteFile(HWND owner, const char* verb, const char* file, const char* parameters,
                           const char* folder, int showCommand);
// SHBrowseForFolderW; null (as for a cancelled picker) without shell32.
PIDLIST_ABSOLUTE ShellBrowseForFolder(BROWSEINFOW* request);
// SHGetPathFromIDListW; FALSE without shell32.
BOOL ShellPathFromIdList(PCIDLIST_ABSOLUTE item, wchar_t* path);
// SHGetMalloc; E_FAIL without shell32.
HRESULT ShellAllocator(IMalloc** allocator);

// CoInitialize; E_UNEXPECTED (COM cannot be used) without ole32.
HRESULT ComInitialize();
// CoUninitialize; nothing without ole32.
void ComUninitialize();
// CoCreateInstance; REGDB_E_CLASSNOTREG without ole32.
HRESULT ComCreateInstance(REFCLSID type, IUnknown* outer, DWORD context, REFIID interfaceId,
                          void** object);
// CoTaskMemFree; nothing without ole32.
void ComFreeMemory(void* memory);

#endif
