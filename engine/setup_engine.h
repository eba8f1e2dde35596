// The setup engine: one record that holds the title's names and file lists
// and carries every operation of the kit (install record, configuration,
// file copy, update, background copy, install and uninstall, shell services).
// Its operations are defined in the files named beside each group below;
// what those files offer besides (free functions, the status display) is
// in their own headers.
#ifndef ENGINE_SETUP_ENGINE_H
#define ENGINE_SETUP_ENGINE_H

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/file_name.h"
#include "engine/package_list.h"
#include "engine/sha256.h"
#include "engine/text_rules.h"

// Sizes of the record's lists and of the copy's blocks; the sizes of its
// texts are in engine/text_rules.h.
constexpr size_t kNameSlotBytes = 128;  // one FileList slot: 127 bytes of text
constexpr int32_t kSelectableEntries = 20;
// The end of a copy range that takes the whole install list: past the end
// of any list, so the copy runs to the list's end slot.
constexpr int32_t kWholeListEnd = 9999;
constexpr uint32_t kCopyChunkBytes = 65536;
static_assert(kPackageNameBytes == kNameSlotBytes, "a package name fits a list slot");

// An engine-owned list of names: a table of references to 128-byte slots,
// ended by one slot whose name is empty. No count is kept; readers walk from
// position 0 to the empty slot.
using FileList = char**;

// What the copy of an install did to an install list entry, so that the
// clean-up of a failed install takes away only what this run wrote.
enum EntryWrite : unsigned char {
    kEntryWritten = 1,     // its file was created or written over
    kEntryFolderMade = 2,  // a subfolder its name carries was made
};

// What became of the folder chain an install is to go into.
enum class FolderChain {
    kMade,      // every folder of the path exists now
    kDeclined,  // the player answered No to making it
    kNotMade,   // a folder of it could not be made
};

// What came of one checked copy.
enum class CopyOutcome {
    kCopied,   // the destination holds the whole source
    kFailed,   // it does not: not opened, not written, or wrong after the fallback
    kAborted,  // an abort was asked for: the copy stopped, unchecked, and the
               // destination may hold part of the source or its earlier bytes
};

// How the installation record's folder can be named on this Windows. The
// record is written in the ANSI code page of the Windows that installed;
// it is read in UTF-16 and spelled in this one's, or by its short names.
enum class RecordFolder {
    kNamed,    // installDir names it
    kGone,     // no path here names it, and nothing is there under its name
    kUnnamed,  // it is there, but no ANSI path names it: nothing is done in it
};

// Abort handshake values of cancelState.
enum CancelState : int32_t {
    kCancelNone = 0,
    kCancelRequested = 1,  // written by the abort command
    kCancelSeenByCopy = 2, // the chunked copy stopped early
    kCancelSeenByThread = 3,
};

struct SetupEngine {
    FileList installFiles = nullptr;
    FileList updateFiles = nullptr;
    FileList volumeLabels = nullptr;
    char makerName[kTextBytes] = {};
    char sourceFolder[kTextBytes] = {};
    char titleName[kTextBytes] = {};
    char installDir[kTextBytes] = {};
    char sourceDir[kTextBytes] = {};
    char registryPath[kTextBytes] = {};
    char shellFolder[kTextBytes] = {};
    int32_t volumeLabelCount = 1;
    std::atomic<int32_t> busy{0};
    int32_t installType = 0;
    int32_t progressCtrlId = 0;
    std::atomic<uint32_t> bytesCopied{0};
    uint32_t requiredMegabytes = 0;
    uint32_t copyThreadId = 0;
    FILE* srcStream = nullptr;
    FILE* dstStream = nullptr;
    HWND ownerWindow = nullptr;
    HKEY registryKey = nullptr;
    char installBase[kTextBytes] = "c:\\Program Files";
    int32_t installed = 0;
    RecordFolder installDirNaming = RecordFolder::kNamed;
    std::atomic<int32_t> cancelState{0};
    int32_t firstIndex = 0;
    int32_t endIndex = kWholeListEnd;
    unsigned char selected[kSelectableEntries] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t stepsDone = 0;
    int32_t stepsShown = 0;
    uint32_t bytesPerStep = 0;
    // The selected total of the copy in progress; with it the bar still
    // reaches its end when the total is below 1000 bytes.
    uint32_t selectedTotal = 0;
    // 1 when the copy thread met a selected file that is on the source but
    // could not be copied; the copy then fails like an aborted one.
    std::atomic<int32_t> copyFailed{0};
    // One EntryWrite byte a position of installFiles for the last copy
    // (its end slot included); owned, released by Teardown.
    unsigned char* entryWrites = nullptr;
    // The files a release's update package must hold; empty in a build
    // that carries no list. Unreadable: the build carries a list that
    // cannot be read, and then no update is made.
    PackageList packageList;
    bool packageListUnreadable = false;
    // Shows what the update is doing ("pict.pac を更新しています…", code
    // page 932); handed over by start-up, none in the tests.
    void (*showUpdateStatus)(const char* text) = nullptr;

    SetupEngine() = default;
    SetupEngine(const SetupEngine&) = delete;
    SetupEngine& operator=(const SetupEngine&) = delete;
    ~SetupEngine() { Teardown(); }

    // Lists, release and small accessors (engine_record.cpp).
    FileList CopyList(FileList listToReplace, const char* const* names);
    bool FreeList(FileList list);
    void Teardown();
    void SetProgressCtrl(int32_t id) { progressCtrlId = id; }
    void SetCopyRange(int32_t type, int32_t first, int32_t end);
    void SetRequiredMegabytes(uint32_t megabytes) { requiredMegabytes = megabytes; }
    bool IsBusy() const { return busy.load() == 1; }
    void GetSourceDir(char* buffer, size_t bufferBytes) const;
    bool IsSelected(int32_t position) const;
    // Starts a new record of what a copy writes: every entry untouched.
    void ResetEntryWrites();

    // Installation record (install_record.cpp).
    void CloseRecordKey();
    bool OpenRecordKey(const char* subkey);
    bool CreateRecordKey(const char* subkey);
    bool SetRecordValue(const char* name, DWORD type, const void* data, DWORD bytes);
    bool GetRecordValue(const char* name, DWORD type, void* buffer, DWORD bufferBytes);
    bool DeleteRecordKey(const char* subkey);
    // True while the title's record key is there, whoever may write it.
    bool HasRecordKey() const;
    bool ReadInstallRecord();
    bool WriteInstallRecord();

    // Configuration and source location (configure.cpp).
    void Configure(const char* const* installNames, const char* const* updateNames,
                   const char* const* volumeLabelNames, HWND owner, const char* maker,
                   const char* title, const char* folder, uint32_t megabytes);
    // The title's files: its disc in a CD-ROM drive, else the folder beside
    // the program, each with sourceFolder joined; empty when neither can be
    // named. The record's CD says where an earlier install came from, not
    // where the files are now.
    void FindSource();
    void LocateSource(const char* folder, const char* probeName);
    int32_t QueryDrive(const char* root, char* label, size_t labelBytes);
    uint32_t FreeMegabytesOf(const char* path);

    // Checked file copy (file_copy.cpp). The byte paths are paths in the ANSI code page.
    uint32_t FileSize(const FileName& path);
    uint32_t FileSize(const char* path);
    uint32_t SelectedBytes();
    // destinationWritten, when given, says whether the destination was
    // opened for writing (created or emptied), whatever came of the copy.
    // digest, when given, takes the bytes read from the source (or, after
    // the whole-file copy, the bytes of the destination).
    CopyOutcome CopyFileChecked(const FileName& destination, const FileName& source,
                                bool* destinationWritten = nullptr, Sha256* digest = nullptr);
    CopyOutcome CopyFileChecked(const char* destination, const char* source,
                                bool* destinationWritten = nullptr, Sha256* digest = nullptr);

    // Update (update.cpp): every replacement beside the program is drafted beside its
    // installed file, then all are swapped in, or none.
    void RunUpdate();
    // The same from the update folder in sourceDir (RunUpdate puts the
    // program's folder there).
    void UpdateFromSourceDir();
    // Puts the title back as it was before an update that was ended
    // mid-way (its journal is in installDir), telling the player when it
    // did. False when a journal is there that could not be carried out.
    bool RepairInterruptedUpdate();
    // True when the name is one of the install or update list.
    bool IsListedName(const char* name) const;

    // Background copy and progress (background_copy.cpp).
    bool CopyWithProgress();
    void CopyThreadMain();
    // Copies one selected entry into installDir, making the subfolders its
    // name carries (a subfolder that cannot be made fails it); notes in
    // entryWrites what it wrote.
    CopyOutcome CopyEntry(int32_t position, const FileName& destination, const FileName& source);
    void NoteEntryWrite(int32_t position, EntryWrite what);
    void AdvanceProgress();
    void InitProgress(uint16_t steps);
    void StepProgress();
    // Status line 0 of the status display (engine/background_copy.h).
    void ShowStatus(const char* text);
    // The bar on the owner window or, without one, on the status display's
    // dialog.
    HWND ProgressBar() const;

    // Install and uninstall (install.cpp).
    bool RunInstall();
    bool RunUninstall();
    FolderChain MakeDirectoryChain(const char* folder);
    bool EnsureDirectory(const char* folder);
    bool DeleteListedFiles(const char* folder);
    // True when a name of either list is still there in the folder.
    bool ListedFileRemains(const char* folder);
    void DeleteShortcuts();
    // True when sourceDir holds the title's executable: only then is it the
    // title's source.
    bool SourceHoldsTitle() const;
    // Makes the subfolders that an entry's name carries ("movie/...")
    // inside installDir; true when they exist afterwards. madeOne says
    // whether this call made any of them.
    bool MakeEntryFolders(const char* name, bool* madeOne);
    // Takes away what the last copy wrote (entryWrites): the files it
    // created or wrote over, and the subfolders it made, when empty.
    void RemoveFailedInstall();

    // Shell services (shell_services.cpp).
    bool CreateShortcuts(int32_t which);
    bool CreateShortcut(const char* groupFolder, const char* workingFolder,
                        const char* targetName, const char* shortcutName);
    bool LaunchTitle();
    bool OpenReadme();

    // The name at a position of installFiles, or null when the list ends
    // before it.
    const char* InstallName(int32_t position) const;
};

#endif
