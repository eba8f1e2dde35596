/*
 * Each wrapper looks up its shell32 or ole32 function by name at the moment it is called, through
 * SystemFunction, and passes the caller's arguments on unchanged. No module handle or function
 * pointer is stored, so every call repeats the lookup. When the library or the name cannot be
 * found, the wrapper calls nothing and returns the failure value its declaration describes.
 */
#include "engine/shell_calls.h"

#include <objbase.h>
#include <shellapi.h>

#include "engine/system_library.h"

namespace {

// The function of that name in the system folder's DLL, typed as the
// platform declares it; null when either cannot be had. Every call asks
// again: these calls follow a click, and a DLL already loaded is found at
// once.
template <typename Function>
Function SystemFunction(const char* library, const char* name) {
    // A library that cannot be had skips GetProcAddress and gives a null function.
    HMODULE module = LoadSystemLibrary(library);
    FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
    // Going through void* turns the FARPROC into the caller's function type; a null FARPROC stays
    // null, and every wrapper tests for that.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

constexpr char kShell[] = "shell32.dll";
constexpr char kCom[] = "ole32.dll";

}  // namespace

BOOL ShellSpecialFolderPath(HWND owner, char* path, int csidl, BOOL create) {
    // decltype takes the type from the platform's own declaration, so the call is checked against
    // it at compile time.
    auto call = SystemFunction<decltype(&SHGetSpecialFolderPathA)>(kShell, "SHGetSpecialFolderPathA");
    return call != nullptr ? call(owner, path, csidl, create) : FALSE;
}

HINSTANCE ShellExecuteFile(HWND owner, const char* verb, const char* file, const char* parameters,
                           const char* folder, int showCommand) {
    auto call = SystemFunction<decltype(&ShellExecuteA)>(kShell, "ShellExecuteA");
    // This is cast the same way ShellExecuteA returns its error codes, so a caller that compares
    // the result with 32 sees a failure.
    if (call == nullptr) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_DLLNOTFOUND));
    return call(owner, verb, file, parameters, folder, showCommand);
}

PIDLIST_ABSOLUTE ShellBrowseForFolder(BROWSEINFOW* request) {
    auto call = SystemFunction<decltype(&SHBrowseForFolderW)>(kShell, "SHBrowseForFolderW");
    return call != nullptr ? call(request) : nullptr;
}

BOOL ShellPathFromIdList(PCIDLIST_ABSOLUTE item, wchar_t* path) {
    auto call = SystemFunction<decltype(&SHGetPathFromIDListW)>(kShell, "SHGetPathFromIDListW");
    return call != nullptr ? call(item, path) : FALSE;
}

HRESULT ShellAllocator(IMalloc** allocator) {
    auto call = SystemFunction<decltype(&SHGetMalloc)>(kShell, "SHGetMalloc");
    return call != nullptr ? call(allocator) : E_FAIL;
}

HRESULT ComInitialize() {
    auto call = SystemFunction<decltype(&CoInitialize)>(kCom, "CoInitialize");
    // CoInitialize takes only a reserved argument, which must be null.
    return call != nullptr ? call(nullptr) : E_UNEXPECTED;
}

void ComUninitialize() {
    auto call = SystemFunction<decltype(&CoUninitialize)>(kCom, "CoUninitialize");
    if (call != nullptr) call();
}

HRESULT ComCreateInstance(REFCLSID type, IUnknown* outer, DWORD context, REFIID interfaceId,
                          void** object) {
    auto call = SystemFunction<decltype(&CoCreateInstance)>(kCom, "CoCreateInstance");
    return call != nullptr ? call(type, outer, context, interfaceId, object) : REGDB_E_CLASSNOTREG;
}

void ComFreeMemory(void* memory) {
    auto call = SystemFunction<decltype(&CoTaskMemFree)>(kCom, "CoTaskMemFree");
    if (call != nullptr) call(memory);
}
