// The update: the replacements beside the program go into the installation
// all together or not at all. Each is first drafted beside its installed
// file ("name.~new") and checked; then every installed file is swapped for
// its draft by renames, the old one kept as "name.~old" until all are in.
// A journal in the installation folder says how far the run got, so that
// a run that was ended is undone at the next start.
#include "engine/setup_engine.h"

#include <cstring>

#include "engine/allocation.h"
#include "engine/display_text.h"
#include "engine/engine_texts.h"
#include "engine/file_copy.h"
#include "engine/file_name.h"
#include "engine/package_list.h"
#include "engine/program_folder.h"
#include "engine/seams.h"
#include "engine/sha256.h"
#include "engine/text_rules.h"
#include "engine/update_journal.h"

UpdateStepHook g_updateStepHook = nullptr;

namespace {

// How long a file another program holds is tried again before the player
// is asked: antivirus scanners hold a new file for a moment.
constexpr int kInUseTries = 10;
constexpr DWORD kInUsePauseMs = 200;

// The paths of one name of the lists inside the installation folder.
struct SwapPaths {
    FileName installed;
    FileName draft;
    FileName kept;

    // False when one of them would not fit a path the file functions take.
    bool Make(const char* installDir, const char* name) {
        return installed.Join({SystemPart(installDir), TitlePart(name)}) &&
               draft.Join({SystemPart(installDir), TitlePart(name)}, kDraftSuffixW) &&
               kept.Join({SystemPart(installDir), TitlePart(name)}, kKeptSuffixW);
    }
};

enum class Presence { kThere, kAbsent, kUnknown };

Presence PresenceOf(const FileName& path) {
    if (FileNameAttributes(path) != INVALID_FILE_ATTRIBUTES) return Presence::kThere;
    return FileNameIsAbsent(path) ? Presence::kAbsent : Presence::kUnknown;
}

// Deletes a file this run made or kept, whatever marks it carries; true
// when it is gone afterwards.
bool RemoveFile(const FileName& path) {
    if (PresenceOf(path) == Presence::kAbsent) return true;
    SetFileAttributesW(path.text, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.text);
    return PresenceOf(path) == Presence::kAbsent;
}

bool IsInUseError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// True when the installed file can be renamed now: opened for deleting,
// as a rename opens it, while sharing everything with other readers.
bool CanBeRenamed(const FileName& path, DWORD* error) {
    HANDLE file = CreateFileW(path.text, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    CloseHandle(file);
    return true;
}

// Puts one name back as the journal's phase says it stood before the run.
// Decides from what is on disk, so that a repair that is itself ended can
// simply be done again.
bool UndoName(const SwapPaths& paths, bool hadOld, UpdatePhase phase) {
    if (phase == UpdatePhase::kCommitted) {
        // Every new copy was in: finish instead of undoing.
        return RemoveFile(paths.kept) && RemoveFile(paths.draft);
    }
    if (phase == UpdatePhase::kSwapping) {
        const Presence kept = PresenceOf(paths.kept);
        const Presence draft = PresenceOf(paths.draft);
        if (kept == Presence::kUnknown || draft == Presence::kUnknown) return false;
        if (kept == Presence::kThere) {
            // The old copy was swapped out; whatever stands in its place
            // is the new one.
            if (PresenceOf(paths.installed) == Presence::kThere) {
                SetFileAttributesW(paths.installed.text, FILE_ATTRIBUTE_NORMAL);
            }
            if (!MoveFileExW(paths.kept.text, paths.installed.text, MOVEFILE_REPLACE_EXISTING)) {
                return false;
            }
        } else if (!hadOld && draft == Presence::kAbsent) {
            // A name the update added, already swapped in.
            if (!RemoveFile(paths.installed)) return false;
        }
    }
    return RemoveFile(paths.draft);
}

// Writes the journal under a draft name, flushed, and renames it into
// place: a journal is either the old one or the whole new one.
bool JournalPaths(const char* installDir, FileName* path, FileName* draft) {
    return path->Join({SystemPart(installDir), TitlePart(kJournalName)}) &&
           draft->Join({SystemPart(installDir), TitlePart(kJournalDraftName)});
}

bool WriteJournal(const char* installDir, const UpdateJournal& journal) {
    FileName path, draft;
    if (!JournalPaths(installDir, &path, &draft)) return false;
    size_t bytes = 0;
    char* text = journal.Format(&bytes);
    HANDLE file = CreateFileW(draft.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    bool written = file != INVALID_HANDLE_VALUE;
    if (written) {
        DWORD done = 0;
        written = WriteFile(file, text, static_cast<DWORD>(bytes), &done, nullptr) &&
                  done == bytes && FlushFileBuffers(file);
        written = CloseHandle(file) && written;
    }
    free(text);
    written = written &&
              MoveFileExW(draft.text, path.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!written) RemoveFile(draft);
    return written;
}

enum class JournalRead { kNone, kRead, kUnreadable };

JournalRead ReadJournal(const char* installDir, UpdateJournal* journal) {
    FileName path, draft;
    // No folder to look in: nothing was written there either.
    if (installDir[0] == '\0' || !JournalPaths(installDir, &path, &draft)) return JournalRead::kNone;
    const Presence presence = PresenceOf(path);
    if (presence == Presence::kAbsent) return JournalRead::kNone;
    HANDLE file = CreateFileW(path.text, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return JournalRead::kUnreadable;
    // A journal names at most every name of the lists.
    constexpr DWORD kMostBytes = 1 << 20;
    char* text = AllocateArray<char>(kMostBytes);
    DWORD bytes = 0;
    const bool read = ReadFile(file, text, kMostBytes, &bytes, nullptr) && bytes < kMostBytes;
    CloseHandle(file);
    const bool parsed = read && journal->Parse(text, bytes);
    free(text);
    return parsed ? JournalRead::kRead : JournalRead::kUnreadable;
}

bool RemoveJournal(const char* installDir) {
    FileName path, draft;
    return JournalPaths(installDir, &path, &draft) && RemoveFile(draft) && RemoveFile(path);
}

enum class UpdateOutcome {
    kCompleted,
    kFailed,         // a step failed, or the player cancelled: all undone
    kPackageBroken,  // a file of the package is missing or not as listed
};

// One file the update brings.
struct UpdateFile {
    const char* name;  // as the lists spell it (engine-owned)
    FileName source;
    SwapPaths paths;
    bool hadOld;
    bool sameFile;  // the replacement is the installed file itself
    uint64_t bytes;
    const PackageEntry* expected;  // what the package list says of it, if any
};

// One run of the update: what it brings, how far it got, and the steps
// that take it there or back.
struct UpdateRun {
    SetupEngine& engine;
    UpdateFile* files = nullptr;
    size_t count = 0;
    UpdateJournal journal;
    int steps = 0;
    bool journalWritten = false;
    // The package's name of the file that was missing or not as listed.
    char brokenName[kTextBytes] = {};

    explicit UpdateRun(SetupEngine& owner) : engine(owner) {}
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;
    ~UpdateRun() { free(files); }

    // Every step that changes the disk passes here.
    bool StepDone() { return g_updateStepHook == nullptr || g_updateStepHook(++steps); }

    UpdateOutcome PackageBroken(const char* name) {
        JoinPath(brokenName, sizeof brokenName, {engine.sourceFolder, name});
        return UpdateOutcome::kPackageBroken;
    }

    bool AlreadyPlanned(const char* name) const {
        for (size_t i = 0; i < count; ++i) {
            if (lstrcmpiA(files[i].name, name) == 0) return true;
        }
        return false;
    }

    UpdateOutcome Plan();
    bool RoomForDrafts() const;
    UpdateOutcome Draft(UpdateFile& file);
    bool WaitUntilRenamable(const UpdateFile& file);
    bool Swap(UpdateFile& file);
    bool Commit();
    void Undo();
    UpdateOutcome Run();
};

UpdateOutcome UpdateRun::Plan() {
    size_t listed = 0;
    for (FileList list : {engine.installFiles, engine.updateFiles}) {
        for (int32_t i = 0; list[i][0] != '\0'; ++i) ++listed;
    }
    files = AllocateArray<UpdateFile>(listed);
    const PackageList& package = engine.packageList;
    for (FileList list : {engine.installFiles, engine.updateFiles}) {
        for (int32_t i = 0; list[i][0] != '\0'; ++i) {
            const char* name = list[i];
            // A name in both lists is brought once.
            if (AlreadyPlanned(name)) continue;
            // With a package list, the update brings exactly the package's
            // files: others in the folder are left from something else.
            const PackageEntry* expected = package.Find(name);
            if (!package.Empty() && expected == nullptr) continue;
            UpdateFile& file = files[count];
            file.name = name;
            file.expected = expected;
            // A replacement whose path cannot be named may be there all the
            // same: the update cannot tell, so it cannot be complete.
            if (!file.source.Join({SystemPart(engine.sourceDir), TitlePart(engine.sourceFolder),
                                   TitlePart(name)})) {
                return UpdateOutcome::kFailed;
            }
            const Presence source = PresenceOf(file.source);
            if (source == Presence::kUnknown) return UpdateOutcome::kFailed;
            if (source == Presence::kAbsent) {
                if (expected != nullptr) return PackageBroken(name);
                continue;  // not in this update
            }
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (!GetFileAttributesExW(file.source.text, GetFileExInfoStandard, &data)) {
                return UpdateOutcome::kFailed;
            }
            file.bytes = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            if (expected != nullptr && expected->bytes != file.bytes) return PackageBroken(name);
            if (!file.paths.Make(engine.installDir, name)) return UpdateOutcome::kFailed;
            const Presence installed = PresenceOf(file.paths.installed);
            if (installed == Presence::kUnknown) return UpdateOutcome::kFailed;
            file.hadOld = installed == Presence::kThere;
            // Update files placed inside the installation: nothing to swap.
            file.sameFile = file.hadOld && SameFile(file.paths.installed, file.source);
            ++count;
        }
    }
    // Every file the package lists must be among them.
    for (size_t i = 0; i < package.count; ++i) {
        if (!AlreadyPlanned(package.entries[i].name)) return PackageBroken(package.entries[i].name);
    }
    return count > 0 ? UpdateOutcome::kCompleted : UpdateOutcome::kFailed;
}

bool UpdateRun::RoomForDrafts() const {
    uint64_t needed = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!files[i].sameFile) needed += files[i].bytes;
    }
    // The journal and the file system's own records of the new files.
    needed += 65536 + 4096 * uint64_t(count);
    ULARGE_INTEGER available, total, totalFree;
    FileName folder;
    if (!folder.Join({SystemPart(engine.installDir)}) ||
        !GetDiskFreeSpaceExW(folder.text, &available, &total, &totalFree)) {
        return false;
    }
    return available.QuadPart >= needed;
}

UpdateOutcome UpdateRun::Draft(UpdateFile& file) {
    if (file.sameFile) return UpdateOutcome::kCompleted;
    if (engine.showUpdateStatus != nullptr) {
        FormattedText status;
        wsprintfA(status, kUpdatingFileFormat, file.name);
        engine.showUpdateStatus(status);
    }
    // A draft left by something else is not ours to keep.
    if (!RemoveFile(file.paths.draft)) return UpdateOutcome::kFailed;
    Sha256 digest;
    bool written = false;
    switch (engine.CopyFileChecked(file.paths.draft, file.source, &written,
                                   file.expected != nullptr ? &digest : nullptr)) {
        case CopyOutcome::kCopied:
            break;
        case CopyOutcome::kFailed:
            return UpdateOutcome::kFailed;
        case CopyOutcome::kAborted:
            // The update offers no abort; a copy that stopped for one left
            // no draft that is known to be whole.
            return UpdateOutcome::kFailed;
    }
    // The whole-file copy carries the replacement's marks over.
    SetFileAttributesW(file.paths.draft.text, FILE_ATTRIBUTE_NORMAL);
    WIN32_FILE_ATTRIBUTE_DATA draft;
    if (!GetFileAttributesExW(file.paths.draft.text, GetFileExInfoStandard, &draft)) {
        return UpdateOutcome::kFailed;
    }
    const uint64_t draftBytes = (uint64_t(draft.nFileSizeHigh) << 32) | draft.nFileSizeLow;
    if (file.expected != nullptr) {
        unsigned char sum[kSha256Bytes];
        digest.Finish(sum);
        if (memcmp(sum, file.expected->sha256, sizeof sum) != 0 ||
            draftBytes != file.expected->bytes) {
            return PackageBroken(file.name);
        }
    }
    if (draftBytes != file.bytes) return UpdateOutcome::kFailed;

    // The replacement's three times, read while others may hold it.
    HANDLE source = CreateFileW(file.source.text, GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) return UpdateOutcome::kFailed;
    FILETIME created, accessed, lastWritten;
    const bool timesRead = GetFileTime(source, &created, &accessed, &lastWritten);
    CloseHandle(source);
    if (!timesRead) return UpdateOutcome::kFailed;
    HANDLE target = CreateFileW(file.paths.draft.text, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) return UpdateOutcome::kFailed;
    const bool timesSet = SetFileTime(target, &created, &accessed, &lastWritten);
    // On the disk before any old copy is swapped out for it: after a power
    // cut the journal may say every new copy is in.
    const bool flushed = FlushFileBuffers(target) != FALSE;
    CloseHandle(target);
    // Read back: the draft is only ready once it carries the time the
    // player's title will show. (Creation times are not compared: not
    // every file system keeps them.)
    if (!timesSet || !flushed ||
        !GetFileAttributesExW(file.paths.draft.text, GetFileExInfoStandard, &draft) ||
        CompareFileTime(&draft.ftLastWriteTime, &lastWritten) != 0) {
        return UpdateOutcome::kFailed;
    }
    return StepDone() ? UpdateOutcome::kCompleted : UpdateOutcome::kFailed;
}

// Waits, then asks, while another program holds the installed file.
// False when the player chose キャンセル.
bool UpdateRun::WaitUntilRenamable(const UpdateFile& file) {
    for (;;) {
        DWORD error = ERROR_SUCCESS;
        for (int attempt = 0; attempt < kInUseTries; ++attempt) {
            if (CanBeRenamed(file.paths.installed, &error) || !IsInUseError(error)) return true;
            Sleep(kInUsePauseMs);
        }
        const DisplayText text = DisplayText::Format(
            kFileInUseFormat, DisplayText::Program(file.name).text);
        if (ShowMessage(engine.ownerWindow, text, kCaptionConfirm,
                        MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) {
            return false;
        }
    }
}

bool UpdateRun::Swap(UpdateFile& file) {
    if (file.sameFile) return true;
    if (file.hadOld) {
        while (!MoveFileExW(file.paths.installed.text, file.paths.kept.text, 0)) {
            // Taken up by another program since it was looked at.
            if (!IsInUseError(GetLastError()) || !WaitUntilRenamable(file)) return false;
        }
        if (!StepDone()) return false;
    }
    return MoveFileExW(file.paths.draft.text, file.paths.installed.text, 0) && StepDone();
}

bool UpdateRun::Commit() {
    journal.phase = UpdatePhase::kCommitted;
    if (!WriteJournal(engine.installDir, journal) || !StepDone()) {
        // Not committed after all: the undo puts the old copies back.
        journal.phase = UpdatePhase::kSwapping;
        return false;
    }
    // From here the update is complete: what is left behind now is only
    // old copies, which the next start deletes if this run cannot.
    bool clean = true;
    for (size_t i = 0; i < count; ++i) {
        if (!files[i].hadOld || files[i].sameFile) continue;
        if (RemoveFile(files[i].paths.kept)) {
            StepDone();
        } else {
            clean = false;
        }
    }
    if (clean && RemoveJournal(engine.installDir)) StepDone();
    return true;
}

void UpdateRun::Undo() {
    if (!journalWritten) return;
    bool undone = true;
    for (size_t i = count; i-- > 0;) {
        if (files[i].sameFile) continue;
        undone = UndoName(files[i].paths, files[i].hadOld, journal.phase) && undone;
    }
    // A journal that could not be carried out stays for the next start.
    if (undone) RemoveJournal(engine.installDir);
}

UpdateOutcome UpdateRun::Run() {
    // A list that cannot be read vouches for nothing; an installation folder
    // that cannot be named here is not written to.
    if (engine.packageListUnreadable || engine.installDir[0] == '\0' ||
        engine.installDirNaming != RecordFolder::kNamed) {
        return UpdateOutcome::kFailed;
    }
    UpdateOutcome planned = Plan();
    if (planned != UpdateOutcome::kCompleted) return planned;
    if (!RoomForDrafts()) return UpdateOutcome::kFailed;

    journal.Reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (!files[i].sameFile) journal.Add(files[i].name, files[i].hadOld);
    }
    journal.phase = UpdatePhase::kDrafting;
    journalWritten = WriteJournal(engine.installDir, journal);
    if (!journalWritten || !StepDone()) return UpdateOutcome::kFailed;
    for (size_t i = 0; i < count; ++i) {
        const UpdateOutcome drafted = Draft(files[i]);
        if (drafted != UpdateOutcome::kCompleted) return drafted;
    }
    for (size_t i = 0; i < count; ++i) {
        if (files[i].hadOld && !files[i].sameFile && !WaitUntilRenamable(files[i])) {
            return UpdateOutcome::kFailed;
        }
    }
    journal.phase = UpdatePhase::kSwapping;
    if (!WriteJournal(engine.installDir, journal) || !StepDone()) return UpdateOutcome::kFailed;
    for (size_t i = 0; i < count; ++i) {
        if (!Swap(files[i])) return UpdateOutcome::kFailed;
    }
    return Commit() ? UpdateOutcome::kCompleted : UpdateOutcome::kFailed;
}

}  // namespace

bool SetupEngine::IsListedName(const char* name) const {
    for (FileList list : {installFiles, updateFiles}) {
        if (list == nullptr) continue;
        for (int32_t i = 0; list[i][0] != '\0'; ++i) {
            if (strcmp(list[i], name) == 0) return true;
        }
    }
    return false;
}

bool SetupEngine::RepairInterruptedUpdate() {
    UpdateJournal journal;
    const JournalRead read = ReadJournal(installDir, &journal);
    if (read == JournalRead::kNone) return true;
    bool repaired = read == JournalRead::kRead;
    // Only the title's own names are touched: a journal is a file anyone
    // may have changed.
    for (size_t i = 0; repaired && i < journal.count; ++i) {
        SwapPaths paths;
        repaired = IsListedName(journal.entries[i].name) &&
                   paths.Make(installDir, journal.entries[i].name);
    }
    for (size_t i = journal.count; repaired && i-- > 0;) {
        SwapPaths paths;
        paths.Make(installDir, journal.entries[i].name);
        repaired = UndoName(paths, journal.entries[i].hadOld, journal.phase);
    }
    if (repaired) repaired = RemoveJournal(installDir);
    if (!repaired) {
        ShowMessage(ownerWindow, kUpdateFailed, kCaptionConfirm, MB_OK | MB_ICONWARNING);
        return false;
    }
    // A run that had put every new copy in was only finished here.
    if (journal.phase != UpdatePhase::kCommitted) {
        ShowMessage(ownerWindow, kUpdateRepaired, kCaptionConfirm, MB_OK | MB_ICONWARNING);
    }
    return true;
}

void SetupEngine::RunUpdate() {
    // The update folder lies beside the program; a program whose folder
    // cannot be named would find no replacement there.
    if (!ProgramFolderPath(sourceDir, sizeof sourceDir)) {
        ShowMessage(ownerWindow, kUpdateFailed, kCaptionConfirm, MB_OK | MB_ICONWARNING);
        return;
    }
    UpdateFromSourceDir();
}

void SetupEngine::UpdateFromSourceDir() {
    // A journal left by an earlier run is carried out first: this run's
    // would take its place. One that cannot be has said so already.
    if (!RepairInterruptedUpdate()) return;
    UpdateRun run(*this);
    const UpdateOutcome outcome = run.Run();
    if (outcome != UpdateOutcome::kCompleted) run.Undo();
    switch (outcome) {
        case UpdateOutcome::kCompleted:
            // As before the update: every installed file of the lists is an
            // ordinary file the title can write.
            for (FileList list : {installFiles, updateFiles}) {
                for (int32_t i = 0; list[i][0] != '\0'; ++i) {
                    FileName installed;
                    if (installed.Join({SystemPart(installDir), TitlePart(list[i])})) {
                        SetFileAttributesW(installed.text, FILE_ATTRIBUTE_NORMAL);
                    }
                }
            }
            ShowMessage(ownerWindow, kUpdateCompleted, kCaptionFinished, MB_OK | MB_ICONWARNING);
            break;
        case UpdateOutcome::kPackageBroken:
            ShowMessage(ownerWindow,
                        DisplayText::Format(kPackageFileBrokenFormat,
                                            DisplayText::Program(run.brokenName).text),
                        kCaptionConfirm, MB_OK | MB_ICONWARNING);
            break;
        case UpdateOutcome::kFailed:
            ShowMessage(ownerWindow, kUpdateFailed, kCaptionConfirm, MB_OK | MB_ICONWARNING);
            break;
    }
}
