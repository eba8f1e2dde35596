// Configuration from the title profile, the search for the title's disc,
// and the two volume queries.
#include "engine/setup_engine.h"

#include <cstring>

#include "engine/debug_log.h"
#include "engine/file_name.h"
#include "engine/program_folder.h"
#include "engine/text_rules.h"

void SetupEngine::Configure(const char* const* installNames, const char* const* updateNames,
                            const char* const* volumeLabelNames, HWND owner, const char* maker,
                            const char* title, const char* folder, uint32_t megabytes) {
    ownerWindow = owner;
    requiredMegabytes = megabytes;
    installFiles = CopyList(installFiles, installNames);
    updateFiles = CopyList(updateFiles, updateNames);
    volumeLabels = CopyList(volumeLabels, volumeLabelNames);
    CopyText(makerName, sizeof makerName, maker);
    CopyText(titleName, sizeof titleName, title);
    CopyText(sourceFolder, sizeof sourceFolder, folder);

    if (!JoinPath(registryPath, sizeof registryPath, {"Software", makerName, titleName})) {
        registryPath[0] = '\0';
    }

    // A whole record names the source itself, so the drives are asked only
    // without one: a start of the installed title's update.exe neither
    // waits for nor spins up a disc. Otherwise the record is read again
    // after the search, so that what it holds still wins over what was found.
    installed = 0;
    if (ReadInstallRecord()) {
        installed = 1;
    } else {
        FindSource();
        if (ReadInstallRecord()) installed = 1;
    }
    DebugLog("Reg Key <%s>\nInst Flag [%d]", registryPath, installed);
}

void SetupEngine::FindSource() {
    LocateSource(sourceFolder, installFiles[0]);
    // The drive or the program's folder is the system's, the title's folder
    // name the profile's. A source that cannot be named within the field
    // stays empty: no source.
    FileName located;
    char named[kTextBytes];
    if (sourceDir[0] == '\0' || !located.Join({SystemPart(sourceDir), TitlePart(sourceFolder)}) ||
        !AnsiFromWide(located.text, named, sizeof named)) {
        sourceDir[0] = '\0';
    } else {
        CopyText(sourceDir, sizeof sourceDir, named);
    }
}

void SetupEngine::LocateSource(const char* folder, const char* probeName) {
    char root[kTextBytes] = "c:\\";
    // Without the labels to look for (not configured) no disc is the title's.
    const DWORD drives = volumeLabels != nullptr ? GetLogicalDrives() : 0;
    for (int letter = 0; letter < 24; ++letter, ++root[0]) {
        // Only a CD-ROM drive can hold the disc, and only its label is
        // asked for: a network drive whose server is gone would keep the
        // start waiting for its label. A letter with no drive is not asked
        // about at all.
        if ((drives & (1u << (root[0] - 'a'))) == 0) continue;
        if (DriveKindCode(GetDriveTypeA(root)) != kDriveKindCdrom) continue;
        char label[kTextBytes] = {};
        if (QueryDrive(root, label, sizeof label) != kDriveKindCdrom) continue;
        for (int32_t k = 0; k < volumeLabelCount; ++k) {
            const char* name = volumeLabels[k];
            if (name[0] == '\0') break;  // fewer names than volumeLabelCount
            if (strcmp(label, name) != 0) continue;
            memset(sourceDir, 0, sizeof sourceDir);
            CopyText(sourceDir, sizeof sourceDir, root);
            RemoveTrailingBackslash(sourceDir);  // the root "e:\" joins as "e:"
            FileName probe;
            if (!probe.Join({SystemPart(sourceDir), TitlePart(folder), TitlePart(probeName)})) continue;
            if (FILE* stream = _wfopen(probe.text, L"r")) {
                fclose(stream);
                return;
            }
        }
    }
    // No disc: the folder of the running program. One that cannot be named
    // within the field leaves no source rather than a cut or garbled one.
    memset(sourceDir, 0, sizeof sourceDir);
    ProgramFolderPath(sourceDir, sizeof sourceDir);
}

int32_t SetupEngine::QueryDrive(const char* root, char* label, size_t labelBytes) {
    int32_t kind = DriveKindCode(GetDriveTypeA(root));
    char volumeLabel[256] = {};
    char fileSystem[256] = {};
    DWORD serial = 0, longestName = 0, flags = 0;
    if (GetVolumeInformationA(root, volumeLabel, sizeof volumeLabel, &serial, &longestName,
                              &flags, fileSystem, sizeof fileSystem)) {
        // A label that does not fit the caller's buffer is not cut into a
        // different label: the buffer stays as it was, as for no label.
        size_t length = strnlen(volumeLabel, sizeof volumeLabel - 1);
        if (length < labelBytes) {
            memcpy(label, volumeLabel, length);
            label[length] = '\0';
        }
    }
    return kind;
}

uint32_t SetupEngine::FreeMegabytesOf(const char* path) {
    // A folder that does not exist yet is asked about through the nearest
    // folder above it that does; with no answer at all, nothing is free.
    char folder[kTextBytes];
    if (!CopyText(folder, sizeof folder, path)) return 0;
    do {
        ULARGE_INTEGER available, total, totalFree;
        FileName name;
        if (name.Join({SystemPart(folder)}) &&
            GetDiskFreeSpaceExW(name.text, &available, &total, &totalFree)) {
            return WholeMegabytes(totalFree.QuadPart);
        }
    } while (ToParentFolder(folder));
    return 0;
}
