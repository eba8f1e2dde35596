// The update: every name of both lists that is present in the update folder
// beside the program is copied over the installed copy, with its times.
#include <cstring>

#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "engine/setup_engine.h"
#include "engine/text_rules.h"

namespace {

void CopyFileTimes(HANDLE source, HANDLE destination) {
    FILETIME created, accessed, written;
    GetFileTime(source, &created, &accessed, &written);
    SetFileTime(destination, &created, &accessed, &written);
}

// GetTempFileNameA names its file "<folder>\<prefix><up to 4 hex digits>.tmp".
constexpr char kTemporaryPrefix[] = "upd";
constexpr size_t kTemporaryNameBytes = 1 + (sizeof kTemporaryPrefix - 1) + 4 + 4;

}  // namespace

bool SetupEngine::ReplaceFileChecked(const char* destination, const char* source) {
    // Update files placed inside the installation: nothing to replace.
    if (SameFile(destination, source)) return true;

    char folder[kTextBytes];
    char temporary[MAX_PATH];
    // GetTempFileNameA makes its file before it is known whether the name
    // fits, so a folder too deep for it is refused first.
    if (!CopyText(folder, sizeof folder, destination) || !CutAtLastSeparator(folder) ||
        strlen(folder) + kTemporaryNameBytes >= MAX_PATH ||
        GetTempFileNameA(folder, kTemporaryPrefix, 0, temporary) == 0) {
        return false;  // no folder to write in: the destination cannot be replaced
    }
    if (CopyFileChecked(temporary, source) &&
        MoveFileExA(temporary, destination, MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    // The whole-file copy may have carried a read-only mark over.
    SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temporary);
    return false;
}

FileUpdate SetupEngine::UpdateOneFile(const char* name) {
    // Paths the file functions can take whole (MAX_PATH). A replacement
    // whose path cannot be named may be there all the same: the update
    // cannot tell, so it cannot be complete.
    char source[kTextBytes];
    char destination[kTextBytes];
    if (!JoinPath(source, sizeof source, {sourceDir, sourceFolder, name})) return FileUpdate::kFailed;
    const bool destinationNamed = JoinPath(destination, sizeof destination, {installDir, name});
    // A read-only installed copy must take the new bytes, not only the new
    // times: make it ordinary before it is replaced as well as after.
    if (destinationNamed) SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
    if (FileIsAbsent(source)) return FileUpdate::kNotInTheUpdate;
    if (!destinationNamed || !ReplaceFileChecked(destination, source)) return FileUpdate::kFailed;
    SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);

    // The times are only read here: whoever else has the replacement open
    // does not matter.
    HANDLE sourceFile = CreateFileA(source, GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (sourceFile == INVALID_HANDLE_VALUE) return FileUpdate::kFailed;
    HANDLE destinationFile = CreateFileA(destination, GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (destinationFile == INVALID_HANDLE_VALUE) {
        CloseHandle(sourceFile);
        return FileUpdate::kFailed;
    }
    CopyFileTimes(sourceFile, destinationFile);
    CloseHandle(sourceFile);
    CloseHandle(destinationFile);
    return FileUpdate::kReplaced;
}

void SetupEngine::RunUpdate() {
    // The update folder lies beside the program; a program whose folder
    // cannot be named would find no replacement there.
    bool complete = ProgramFolderPath(sourceDir, sizeof sourceDir);
    bool replacedAny = false;
    for (FileList list : {installFiles, updateFiles}) {
        for (int32_t i = 0; complete && list[i][0] != '\0'; ++i) {
            switch (UpdateOneFile(list[i])) {
                case FileUpdate::kReplaced:
                    replacedAny = true;
                    break;
                case FileUpdate::kNotInTheUpdate:
                    break;
                case FileUpdate::kFailed:
                    complete = false;
                    break;
            }
        }
    }
    // An update that found nothing to copy (unpacked without its folder of
    // replacements) has updated nothing.
    if (complete && replacedAny) {
        ShowMessage(ownerWindow, kUpdateCompleted, kCaptionFinished, MB_OK | MB_ICONWARNING);
    } else {
        ShowMessage(ownerWindow, kUpdateFailed, kCaptionConfirm, MB_OK | MB_ICONWARNING);
    }
}
