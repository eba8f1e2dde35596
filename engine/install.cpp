// Install and uninstall: the space check, the target folder chain, the
// background copy, the installation record and the program group; and
// their removal.
#include "engine/setup_engine.h"

#include <direct.h>
#include <shlobj.h>

#include <cstring>

#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "engine/text_rules.h"
#include "title/profile.h"

namespace {

// Only a Yes goes on. A box that ends without an answer (its loop ended by
// the program's end, or no box could be made) counts as No.
bool AnsweredYes(HWND owner, const DisplayText& question) {
    return ShowMessage(owner, question, kCaptionConfirm, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The name up to its k-th byte, joined to the folder: one subfolder of an
// entry such as "movie/movie01.mpg".
bool JoinSubfolder(char* out, size_t outSize, const char* folder, const char* name, size_t k) {
    char part[kNameSlotBytes];
    if (k >= sizeof part || !CopyText(part, sizeof part, name)) return false;
    part[k] = '\0';
    return JoinPath(out, outSize, {folder, part});
}

}  // namespace

bool SetupEngine::SourceHoldsTitle() const {
    const char* executable = InstallName(kExecutableEntry);
    char probe[kTextBytes];
    if (executable == nullptr || sourceDir[0] == '\0' ||
        !JoinPath(probe, sizeof probe, {sourceDir, executable})) {
        return false;
    }
    const DWORD attributes = GetFileAttributesA(probe);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SetupEngine::RunInstall() {
    RemoveTrailingBackslash(installBase);
    // A target that cannot be named within the field is not installed to.
    if (!JoinPath(installDir, sizeof installDir, {installBase, makerName, sourceFolder})) {
        return false;
    }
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
    if (_chdir(folder) != 0 &&
        !AnsweredYes(ownerWindow,
                     DisplayText::Format(kCreateFolderFormat, DisplayText::Path(folder).text))) {
        return FolderChain::kDeclined;
    }
    char prefix[kTextBytes];
    if (!CopyText(prefix, sizeof prefix, folder)) return FolderChain::kNotMade;
    for (const char* p = folder; *p != '\0'; p = NextChar(p)) {
        if (*p != '\\') continue;
        const size_t k = static_cast<size_t>(p - folder);
        char kept = prefix[k + 1];
        prefix[k + 1] = '\0';  // the folder up to and including this backslash
        bool made = EnsureDirectory(prefix);
        prefix[k + 1] = kept;
        if (!made) return FolderChain::kNotMade;
    }
    return EnsureDirectory(folder) ? FolderChain::kMade : FolderChain::kNotMade;
}

bool SetupEngine::EnsureDirectory(const char* folder) {
    return _chdir(folder) == 0 || _mkdir(folder) == 0;
}

bool SetupEngine::MakeEntryFolders(const char* name, bool* madeOne) {
    *madeOne = false;
    for (const char* p = name; *p != '\0'; p = NextChar(p)) {
        if (!IsPathSeparator(*p)) continue;
        char folder[kTextBytes];
        if (!JoinSubfolder(folder, sizeof folder, installDir, name, static_cast<size_t>(p - name))) {
            return false;
        }
        if (CreateDirectoryA(folder, nullptr)) {
            *madeOne = true;
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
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
            char path[kTextBytes];
            if (!JoinPath(path, sizeof path, {folder, list[i]})) continue;
            WIN32_FIND_DATAA found;
            HANDLE search = FindFirstFileA(path, &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            FindClose(search);
            visit(path);
        }
    }
}

// The subfolders an entry's name carries, inside the folder, deepest
// first; each goes only when nothing is left in it.
void RemoveEntryFolders(const char* folder, const char* name) {
    // The separators are found from the start (a trail byte may look like
    // one), then the folders they end are taken from the deepest.
    size_t ends[kNameSlotBytes];
    size_t count = 0;
    for (const char* p = name; *p != '\0' && count < kNameSlotBytes; p = NextChar(p)) {
        if (IsPathSeparator(*p)) ends[count++] = static_cast<size_t>(p - name);
    }
    while (count-- > 0) {
        char subfolder[kTextBytes];
        if (JoinSubfolder(subfolder, sizeof subfolder, folder, name, ends[count])) {
            RemoveDirectoryA(subfolder);
        }
    }
}

void DeleteWhateverItsMark(const char* path) {
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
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
    ForEachListedFile({installFiles, updateFiles}, folder, [&](const char*) { remains = true; });
    return remains;
}

void SetupEngine::RemoveFailedInstall() {
    // A list of names says what might be there, not what this run wrote:
    // an earlier copy's files, the unticked archives and those the copy
    // never reached keep their bytes.
    if (entryWrites == nullptr) return;
    for (int32_t i = 0; installFiles[i][0] != '\0'; ++i) {
        char path[kTextBytes];
        if ((entryWrites[i] & kEntryWritten) != 0 &&
            JoinPath(path, sizeof path, {installDir, installFiles[i]})) {
            DeleteWhateverItsMark(path);
        }
    }
    for (int32_t i = 0; installFiles[i][0] != '\0'; ++i) {
        if ((entryWrites[i] & kEntryFolderMade) != 0) RemoveEntryFolders(installDir, installFiles[i]);
    }
}

void SetupEngine::DeleteShortcuts() {
    SpecialFolderPath(CSIDL_COMMON_PROGRAMS, shellFolder, sizeof shellFolder);
    char group[kTextBytes];
    if (JoinPath(group, sizeof group, {shellFolder, makerName, titleName})) {
        // The files under the names CreateShortcut gave them.
        for (const char* name : {static_cast<const char*>(titleName), kShortcutReadme,
                                 kShortcutUninstall}) {
            wchar_t file[MAX_PATH];
            if (ShortcutFileName(group, name, file, MAX_PATH)) DeleteFileW(file);
        }
        // Removed only when empty: a maker folder with another title's
        // group stays.
        _rmdir(group);
    }
    char maker[kTextBytes];
    if (JoinPath(maker, sizeof maker, {shellFolder, makerName})) _rmdir(maker);
}

bool SetupEngine::RunUninstall() {
    if (!AnsweredYes(ownerWindow, DisplayText::Format(kUninstallQuestionFormat,
                                                      DisplayText::Program(titleName).text))) {
        return false;
    }
    DeleteListedFiles(installDir);
    // A file the running title still holds would be left with no record
    // pointing at it: the record and the group stay, and the uninstall can
    // be done again once the title has ended.
    if (ListedFileRemains(installDir)) {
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
