// What the kit takes from the Windows shell: special folders, the program
// group's shortcut files, opening files, and the folder picker.
#include "engine/shell_services.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>

#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "engine/file_name.h"
#include "engine/program_folder.h"
#include "engine/setup_engine.h"
#include "engine/shell_calls.h"
#include "engine/text_rules.h"
#include "title/profile.h"

FolderBrowser g_folderBrowser;

namespace {

// COM for the length of one operation. A failed initialisation (apart from
// the three results that mean COM is unusable) still lets the operation go
// on, but only an initialisation that succeeded is undone.
struct ComScope {
    bool usable = false;
    bool initialised = false;

    ComScope() {
        HRESULT result = ComInitialize();
        usable = result != E_UNEXPECTED && result != E_OUTOFMEMORY && result != E_INVALIDARG;
        initialised = SUCCEEDED(result);
    }
    ~ComScope() {
        if (initialised) ComUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

}  // namespace

bool SpecialFolderPath(int csidl, char* buffer, size_t bufferBytes) {
    if (bufferBytes == 0) return false;
    memset(buffer, 0, bufferBytes);
    char work[MAX_PATH] = {};
    BOOL known = ShellSpecialFolderPath(nullptr, work, csidl, FALSE);
    return CopyText(buffer, bufferBytes, work) && known;
}

const char* SetupEngine::InstallName(int32_t position) const {
    if (installFiles == nullptr) return nullptr;
    for (int32_t i = 0; i <= position; ++i) {
        if (installFiles[i][0] == '\0') return nullptr;
    }
    return installFiles[position];
}

bool SetupEngine::CreateShortcuts(int32_t which) {
    memset(shellFolder, 0, sizeof shellFolder);
    int csidl;
    if (which == 0) {
        csidl = CSIDL_COMMON_STARTMENU;
    } else if (which == 1) {
        csidl = CSIDL_COMMON_PROGRAMS;
    } else {
        return false;
    }
    SpecialFolderPath(csidl, shellFolder, sizeof shellFolder);

    // The group is the shell's folder and the profile's two names; each
    // shortcut is then joined to it as a path of the ANSI code page, so
    // the group is spelled in that code page (one it cannot write gets no
    // group, as such a name gets no installation).
    char titleFolder[kTextBytes];
    FileName makerGroup, titleGroup;
    if (!makerGroup.Join({SystemPart(shellFolder), TitlePart(makerName)}) ||
        !titleGroup.Join({SystemPart(shellFolder), TitlePart(makerName), TitlePart(titleName)}) ||
        !AnsiFromWide(titleGroup.text, titleFolder, sizeof titleFolder)) {
        return false;
    }
    CreateDirectoryW(makerGroup.text, nullptr);  // an existing folder is simply used
    CreateDirectoryW(titleGroup.text, nullptr);

    struct Link { const char* target; const char* name; };
    const Link links[] = {
        {InstallName(kExecutableEntry), titleName},
        {InstallName(kReadmeEntry), kShortcutReadme},
        {InstallName(kUninstallerEntry), kShortcutUninstall},
    };
    for (const Link& link : links) {
        if (link.target == nullptr) return false;
        // A file this install did not copy (the uninstaller of a small
        // install) gets no shortcut that would lead nowhere.
        FileName target;
        if (!target.Join({SystemPart(installDir), TitlePart(link.target)}) ||
            FileNameAttributes(target) == INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        if (!CreateShortcut(titleFolder, installDir, link.target, link.name)) return false;
    }
    return true;
}

bool SetupEngine::CreateShortcut(const char* groupFolder, const char* workingFolder,
                                 const char* targetName, const char* shortcutName) {
    // The shortcut's name is what the Start menu shows: "アンインストール.lnk"
    // on any Windows, whatever its ANSI code page. Its target is a file of
    // the lists in the installation folder, named as the file functions name it.
    FileName target, working;
    wchar_t linkFile[MAX_PATH];
    if (!target.Join({SystemPart(workingFolder), TitlePart(targetName)}) ||
        !working.Join({SystemPart(workingFolder)}) ||
        !ShortcutFileName(groupFolder, shortcutName, linkFile, MAX_PATH)) {
        return false;
    }
    ComScope com;
    if (!com.usable) return false;
    IShellLinkW* link = nullptr;
    if (FAILED(ComCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
        return false;
    }
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        link->Release();
        return false;
    }
    link->SetPath(target.text);
    link->SetWorkingDirectory(working.text);
    link->SetIconLocation(L"", 0);
    link->SetHotkey(0);
    link->SetDescription(L"");
    link->SetShowCmd(SW_SHOW);

    const HRESULT saved = file->Save(linkFile, TRUE);
    link->Release();
    file->Release();
    return saved == S_OK;
}

bool LaunchFile(const char* path, const char* parameters) {
    ComScope com;
    if (!com.usable) return false;
    char longPath[MAX_PATH];
    DWORD length = GetLongPathNameA(path, longPath, sizeof longPath);
    // Without a long form (a missing file) the shell gets the path as given.
    const char* target = (length > 0 && length < sizeof longPath) ? longPath : path;
    ShellExecuteFile(nullptr, "open", target, parameters, "", SW_SHOWNORMAL);
    return true;
}

bool SetupEngine::LaunchTitle() {
    FileName folder;
    if (folder.Join({SystemPart(installDir)})) SetCurrentDirectoryW(folder.text);
    const char* executable = InstallName(kExecutableEntry);
    char path[kTextBytes];
    if (executable == nullptr || !JoinPath(path, sizeof path, {installDir, executable})) {
        return false;
    }
    return LaunchFile(path, "");
}

bool SetupEngine::OpenReadme() {
    // No source found (an empty folder) would mean the current drive's root.
    const char* folder = installed != 0 ? installDir : sourceDir;
    char path[kTextBytes];
    if (folder[0] == '\0' || !JoinPath(path, sizeof path, {folder, kReadmeName})) return false;
    return LaunchFile(path, "");
}

void FolderBrowser::Init(HINSTANCE instanceHandle, HWND ownerWindow) {
    instance = instanceHandle;
    owner = ownerWindow;
}

namespace {

UINT BrowseFlags(int kind) {
    switch (kind) {
        case 0: return BIF_VALIDATE;
        case 1: return BIF_EDITBOX | BIF_VALIDATE;
        case 2: return BIF_EDITBOX | BIF_VALIDATE | BIF_STATUSTEXT;
        default: return 0;
    }
}

}  // namespace

int FolderBrowser::Browse(char* buffer, size_t bufferBytes, int kind, int trailingBackslash) {
    // The picker works in UTF-16: it opens on the caller's path and gives
    // back the chosen folder, which the file functions then take as ANSI
    // bytes. The display name gets a buffer of its own, never the caller's.
    const DisplayText start = DisplayText::Path(buffer);
    const DisplayText title = DisplayText::Program(kBrowseTitle);
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW request = {};
    request.hwndOwner = owner;
    request.pidlRoot = nullptr;
    request.pszDisplayName = displayName;
    request.lpszTitle = title.text;
    request.ulFlags = BrowseFlags(kind);
    request.lpfn = BrowseCallback;
    request.lParam = reinterpret_cast<LPARAM>(start.text);
    request.iImage = 0;
    LPITEMIDLIST chosen = ShellBrowseForFolder(&request);
    if (chosen == nullptr) return 0;

    IMalloc* allocator = nullptr;
    if (FAILED(ShellAllocator(&allocator))) {
        ShowMessage(owner, kBrowseNoAllocator, kCaptionError, MB_OK);
        ComFreeMemory(chosen);
        return 0;
    }
    wchar_t path[kLongTextBytes] = {};
    const bool chosenPath = ShellPathFromIdList(chosen, path) != FALSE;
    allocator->Free(chosen);
    allocator->Release();
    // A virtual folder has no path: the caller's buffer keeps its text.
    if (!chosenPath) return 0;
    size_t length = wcslen(path);
    if (trailingBackslash != 0 && (length == 0 || path[length - 1] != L'\\') &&
        length + 1 < kLongTextBytes) {
        path[length] = L'\\';
        path[length + 1] = L'\0';
    }
    // A folder the ANSI code page cannot write ("Zoë" on a Japanese
    // Windows) could not be installed to: refused like any folder the
    // picker cannot take.
    char chosenFolder[kLongTextBytes];
    if (!AnsiFromWide(path, chosenFolder, sizeof chosenFolder)) {
        ShowMessage(owner, kBrowseInvalidFolder, kCaptionError, MB_OK);
        return 0;
    }
    // A path must fit whole: otherwise the caller's buffer keeps its text.
    if (strlen(chosenFolder) >= bufferBytes) return 0;
    CopyText(buffer, bufferBytes, chosenFolder);
    return 1;
}

int CALLBACK BrowseCallback(HWND picker, UINT notification, LPARAM, LPARAM data) {
    switch (notification) {
        case BFFM_INITIALIZED:
            SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, data);
            return 0;
        case BFFM_VALIDATEFAILEDA:
        case BFFM_VALIDATEFAILEDW:
            ShowMessage(picker, kBrowseInvalidFolder, kCaptionError, MB_OK);
            return 1;
        default:
            return 0;
    }
}
