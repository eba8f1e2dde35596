// Install and uninstall: the space check, the target folder chain, the
// background copy, the installation record and the program group; and
// their removal.
#include "engine/setup_engine.h"

#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "engine/file_name.h"
#include "engine/program_folder.h"
#include "engine/shell_services.h"
#include "engine/text_rules.h"
#include "title/profile.h"

namespace {

// Only a Yes goes on. A box that ends without an answer (its loop ended by
// the program's end, or no box could be made) counts as No.
bool AnsweredYes(HWND owner, const DisplayText& question) {
    return ShowMessage(owner, question, kCaptionConfirm, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// An entry's path inside the folder, and where its own name begins: the
// subfolders it carries ("movie/movie01.mpg") end at the separators after
// that point. Scanned in UTF-16, where no second byte looks like one.
bool EntryPath(FileName* path, size_t* nameStart, const char* folder, const char* name) {
    FileName base;
    if (!base.Join({SystemPart(folder)}) || !path->Join({SystemPart(folder), TitlePart(name)})) {
        return false;
    }
    *nameStart = wcslen(base.text) + 1;
    return true;
}

bool IsFolder(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when the folder is there afterwards, made now or before.
bool EnsureFolder(const wchar_t* path) {
    return IsFolder(path) || CreateDirectoryW(path, nullptr) != FALSE;
}

}  // namespace

bool SetupEngine::SourceHoldsTitle() const {
    const char* executable = InstallName(kExecutableEntry);
    FileName probe;
    if (executable == nullptr || sourceDir[0] == '\0' ||
        !probe.Join({SystemPart(sourceDir), TitlePart(executable)})) {
        return false;
    }
    const DWORD attributes = FileNameAttributes(probe);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SetupEngine::RunInstall() {
    // A base folder joins without a backslash of its own ("D:\" as "D:").
    RemoveTrailingBackslash(installBase);
    // A target that cannot be named within the field is not installed to.
    // The folder picker's base is the system's; the maker's and the title's
    // folder names are the profile's: the record keeps the whole in the
    // ANSI code page, so one it cannot write is not installed to either.
    FileName target;
    if (!target.Join({SystemPart(installBase), TitlePart(makerName), TitlePart(sourceFolder)}) ||
        !AnsiFromWide(target.text, installDir, sizeof installDir)) {
        return false;
    }
    installDirNaming = RecordFolder::kNamed;
    // No disc and no title folder beside the program: an install from
    // there would copy nothing, and nothing is made for it.
    if (!SourceHoldsTitle()) return false;

    const uint32_t freeMegabytes = FreeMegabytesOf(installBase);
    if (requiredMegabytes > freeMegabytes) {
        char drive[4] = {};  // the first three bytes: "c:\" for a drive path
        memcpy(drive, installDir, strnlen(installDir, 3));
        ShowMessage(ownerWindow,
                    DisplayText::Format(kNoSpaceFormat, DisplayText::Path(drive).text,
                                        static_cast<int>(freeMegabytes),
                                        static_cast<int>(requiredMegabytes)),
                    kCaptionConfirm, MB_OK | MB_ICONWARNING);
        return false;
    }
    // Declined or not made: the install cannot go on either way.
    if (MakeDirectoryChain(installDir) != FolderChain::kMade) {
        ShowMessage(ownerWindow,
                    DisplayText::Format(kChainNotMadeFormat, DisplayText::Path(installDir).text),
                    kCaptionConfirm, MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!CopyWithProgress()) {
        RemoveFailedInstall();
        return false;
    }
    ShowStatus(kStatusRegistry);
    if (!WriteInstallRecord()) {
        RemoveFailedInstall();
        DeleteRecordKey(g_profileKeyPath);
        return false;
    }
    ShowStatus(kStatusStartMenu);
    if (!CreateShortcuts(1)) return false;
    ShowStatus(kInstallCompleted);  // the status line says what the box says
    ShowMessage(ownerWindow, kInstallCompleted, kCaptionFinished, MB_OK | MB_ICONWARNING);
    ShowStatus("");
    installed = 1;
    return true;
}

FolderChain SetupEngine::MakeDirectoryChain(const char* folder) {
    FileName chain;
    if (!chain.Join({SystemPart(folder)})) return FolderChain::kNotMade;
    if (!IsFolder(chain.text) &&
        !AnsweredYes(ownerWindow,
                     DisplayText::Format(kCreateFolderFormat, DisplayText::Path(folder).text))) {
        return FolderChain::kDeclined;
    }
    FileName prefix = chain;
    for (size_t k = 0; chain.text[k] != L'\0'; ++k) {
        if (chain.text[k] != L'\\') continue;
        const wchar_t kept = prefix.text[k + 1];
        prefix.text[k + 1] = L'\0';  // the folder up to and including this backslash
        const bool made = EnsureFolder(prefix.text);
        prefix.text[k + 1] = kept;
        if (!made) return FolderChain::kNotMade;
    }
    return EnsureFolder(chain.text) ? FolderChain::kMade : FolderChain::kNotMade;
}

bool SetupEngine::EnsureDirectory(const char* folder) {
    FileName name;
    return name.Join({SystemPart(folder)}) && EnsureFolder(name.text);
}

bool SetupEngine::MakeEntryFolders(const char* name, bool* madeOne) {
    *madeOne = false;
    FileName path;
    size_t nameStart = 0;
    if (!EntryPath(&path, &nameStart, installDir, name)) return false;
    for (size_t k = nameStart; path.text[k] != L'\0'; ++k) {
        if (path.text[k] != L'\\' && path.text[k] != L'/') continue;
        const wchar_t kept = path.text[k];
        path.text[k] = L'\0';  // one subfolder of the entry
        const bool made = CreateDirectoryW(path.text, nullptr) != FALSE;
        const bool there = made || GetLastError() == ERROR_ALREADY_EXISTS;
        path.text[k] = kept;
        if (made) *madeOne = true;
        if (!there) return false;
    }
    return true;
}

namespace {

// Calls visit(path) for each name of the lists joined to the folder that a
// directory search finds there.
template <typename Visit>
void ForEachListedFile(std::initializer_list<FileList> lists, const char* folder, Visit visit) {
    for (FileList list : lists) {
        for (int32_t i = 0; list[i][0] != '\0'; ++i) {
            FileName path;
            if (!path.Join({SystemPart(folder), TitlePart(list[i])})) continue;
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW(path.text, &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            FindClose(search);
            visit(path);
        }
    }
}

// The subfolders an entry's name carries, inside the folder, deepest
// first; each goes only when nothing is left in it.
void RemoveEntryFolders(const char* folder, const char* name) {
    FileName path;
    size_t nameStart = 0;
    if (!EntryPath(&path, &nameStart, folder, name)) return;
    for (size_t k = wcslen(path.text); k-- > nameStart;) {
        if (path.text[k] != L'\\' && path.text[k] != L'/') continue;
        path.text[k] = L'\0';  // the deepest subfolder left
        RemoveDirectoryW(path.text);
    }
}

void DeleteWhateverItsMark(const FileName& path) {
    SetFileAttributesW(path.text, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.text);
}

}  // namespace

bool SetupEngine::DeleteListedFiles(const char* folder) {
    ForEachListedFile({installFiles, updateFiles}, folder, DeleteWhateverItsMark);
    for (FileList list : {installFiles, updateFiles}) {
        for (int32_t i = 0; list[i][0] != '\0'; ++i) RemoveEntryFolders(folder, list[i]);
    }
    return true;
}

bool SetupEngine::ListedFileRemains(const char* folder) {
    bool remains = false;
    ForEachListedFile({installFiles, updateFiles}, folder, [&](const FileName&) { remains = true; });
    return remains;
}

void SetupEngine::RemoveFailedInstall() {
    // A list of names says what might be there, not what this run wrote:
    // an earlier copy's files, the unticked archives and those the copy
    // never reached keep their bytes.
    if (entryWrites == nullptr) return;
    for (int32_t i = 0; installFiles[i][0] != '\0'; ++i) {
        FileName path;
        if ((entryWrites[i] & kEntryWritten) != 0 &&
            path.Join({SystemPart(installDir), TitlePart(installFiles[i])})) {
            DeleteWhateverItsMark(path);
        }
    }
    for (int32_t i = 0; installFiles[i][0] != '\0'; ++i) {
        if ((entryWrites[i] & kEntryFolderMade) != 0) RemoveEntryFolders(installDir, installFiles[i]);
    }
}

void SetupEngine::DeleteShortcuts() {
    SpecialFolderPath(CSIDL_COMMON_PROGRAMS, shellFolder, sizeof shellFolder);
    // The group as CreateShortcuts spells it, in the ANSI code page.
    FileName groupFolder;
    char group[kTextBytes];
    if (groupFolder.Join({SystemPart(shellFolder), TitlePart(makerName), TitlePart(titleName)}) &&
        AnsiFromWide(groupFolder.text, group, sizeof group)) {
        // The files under the names CreateShortcut gave them.
        for (const char* name : {static_cast<const char*>(titleName), kShortcutReadme,
                                 kShortcutUninstall}) {
            wchar_t file[MAX_PATH];
            if (ShortcutFileName(group, name, file, MAX_PATH)) DeleteFileW(file);
        }
        // Removed only when empty: a maker folder with another title's
        // group stays.
        RemoveDirectoryW(groupFolder.text);
    }
    FileName maker;
    if (maker.Join({SystemPart(shellFolder), TitlePart(makerName)})) RemoveDirectoryW(maker.text);
}

bool SetupEngine::RunUninstall() {
    if (!AnsweredYes(ownerWindow, DisplayText::Format(kUninstallQuestionFormat,
                                                      DisplayText::Program(titleName).text))) {
        return false;
    }
    // A folder no path of this Windows can name is left alone, and so is
    // the record that names it; one that is gone has nothing to delete.
    const bool unnamed = installDirNaming == RecordFolder::kUnnamed;
    const bool named = installDirNaming == RecordFolder::kNamed && installDir[0] != '\0';
    if (named) DeleteListedFiles(installDir);
    // A file the running title still holds would be left with no record
    // pointing at it: the record and the group stay, and the uninstall can
    // be done again once the title has ended.
    if (unnamed || (named && ListedFileRemains(installDir))) {
        ShowMessage(ownerWindow, kUninstallFailed, kCaptionConfirm, MB_OK | MB_ICONWARNING);
        return false;
    }
    DeleteShortcuts();
    // A record that is already gone is no failure; one that stays says the
    // title is installed, and the uninstall can be done again.
    if (!DeleteRecordKey(g_profileKeyPath) && HasRecordKey()) {
        ShowMessage(ownerWindow, kUninstallFailed, kCaptionConfirm, MB_OK | MB_ICONWARNING);
        return false;
    }
    ShowMessage(ownerWindow, kUninstallCompleted, kCaptionFinished, MB_OK | MB_ICONWARNING);
    installed = 0;
    // An install in the same run takes the files from where they are now,
    // as at start: the record's source may be gone, or another disc.
    FindSource();
    return true;
}
