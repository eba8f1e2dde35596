// The tests' environment inside the private Wine prefix: scratch folders and
// files of given sizes and times, the installation record put into a given
// state and put back afterwards, emulated drives with volume labels, and a
// recorder for the engine's traces. Everything here restores what it changed.
#ifndef TESTS_SUPPORT_TEST_ENV_H
#define TESTS_SUPPORT_TEST_ENV_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/seams.h"
#include "tools/ui_driver.h"

// A fresh folder under the prefix's temp folder, removed with all it holds.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// How a program under test is started: by this process as usual, or by
// Wine's loader with an environment of its own (RunningProgram's Unix
// variables), which Wine takes the code page and DLL load order from.
std::string WineLoader();
// A DLL planted beside the programs under test (tests/support/planted_dll),
// of their architecture: "winmm.dll", "comctl32.dll".
std::string PlantedDll(const char* name);
// The Unix variables that make a program's ANSI code page 1252, as on most
// Windows outside Japan.
const std::vector<std::string>& WesternCodePage();

// The ANSI code page a program under test runs with: 932, the tests' own,
// or 1252. Under 1252 its windows still read, to this process's
// GetWindowTextA, as the code page 932 texts the tests expect.
enum class ProgramCodePage { kJapanese, kWestern };
const char* CodePageName(ProgramCodePage page);
std::ostream& operator<<(std::ostream& out, ProgramCodePage page);
RunningProgram* StartProgram(const std::string& path, const std::string& folder,
                             ProgramCodePage page);

// The folder of the running test program (where the built programs are),
// a path beside it, and the all-users Programs folder of the prefix.
std::string ProgramFolder();
std::string BesideThisProgram(const char* name);
std::string CommonProgramsFolder();

// Writes a file of the given size whose bytes follow a pattern set by seed.
void MakeFile(const std::string& path, size_t bytes, unsigned seed = 1);
void MakeFolder(const std::string& path);
std::vector<char> ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
int64_t FileBytes(const std::string& path);  // -1 when missing
void RemoveTree(const std::string& path);     // files and folders below, then path
void RemoveContents(const std::string& path); // files and folders below only
FILETIME FileTimeFromUnix(int64_t seconds);
bool SetLastWriteTime(const std::string& path, FILETIME time);
bool SetAccessAndWriteTimes(const std::string& path, FILETIME accessed, FILETIME written);
FILETIME LastWriteTime(const std::string& path);
FILETIME LastAccessTime(const std::string& path);
std::string PatternBytes(size_t bytes, unsigned seed);
// Every file below a folder, by its path relative to the folder, with its
// bytes: what a test compares before and after a run.
using FolderFiles = std::map<std::string, std::vector<char>>;
FolderFiles ReadFolderFiles(const std::string& folder);

// A folder whose name the ANSI code page cannot write ("Zoë" under code
// page 932), made with the wide functions inside parent; removed with all
// it holds. Short() is its short path, which the ANSI helpers here take.
class UnwritableNameFolder {
public:
    UnwritableNameFolder(const std::string& parent, const wchar_t* name);
    ~UnwritableNameFolder();
    UnwritableNameFolder(const UnwritableNameFolder&) = delete;
    UnwritableNameFolder& operator=(const UnwritableNameFolder&) = delete;
    const std::wstring& Wide() const { return wide_; }
    const std::string& Short() const { return short_; }

private:
    std::wstring wide_;
    std::string short_;
};

// A folder the test user may not search (Unix mode 000): what is in it is
// there, but cannot even be looked at, and GetFileAttributesA of it gives
// access denied. Searchable again on destruction.
class UnsearchableFolder {
public:
    explicit UnsearchableFolder(const std::string& folder);
    ~UnsearchableFolder();
    UnsearchableFolder(const UnsearchableFolder&) = delete;
    UnsearchableFolder& operator=(const UnsearchableFolder&) = delete;

private:
    std::string folder_;
    std::string unixFolder_;
};

// A file held open by this process, as another program would hold it,
// with the given access and sharing; let go on destruction.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD access, DWORD share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    HANDLE handle_;
};

// The small drive k: (a 16 MiB file system of its own, mounted when the
// tests run as root) filled until at most leaveFreeBytes are free; emptied
// again on destruction. Available() is false where the drive is missing;
// Promised() is true when the test command had the rights to mount it
// (KIT_SMALL_DRIVE_MOUNTED), and then a missing drive is a fault.
class FilledSmallDrive {
public:
    explicit FilledSmallDrive(uint64_t leaveFreeBytes = 0);
    ~FilledSmallDrive();
    FilledSmallDrive(const FilledSmallDrive&) = delete;
    FilledSmallDrive& operator=(const FilledSmallDrive&) = delete;
    static bool Available();
    static bool Promised();
    static uint64_t FreeBytes();

private:
    std::string filler_;
};
constexpr char kSmallDriveRoot[] = "k:\\";

// In a test that needs the small drive: where it is missing, the test is
// skipped when the run could not have made it, and fails when it could.
#define NEED_SMALL_DRIVE()                                                              \
    do {                                                                                \
        if (!FilledSmallDrive::Available()) {                                           \
            if (FilledSmallDrive::Promised()) {                                         \
                FAIL() << "the small drive k: was to be mounted for this run, but is missing"; \
            }                                                                           \
            GTEST_SKIP() << "no small drive k: (it needs root to mount)";               \
        }                                                                               \
    } while (false)

// Takes the maker's key above the record (under HKLM) out of the way for the
// test and puts it back afterwards, so every test starts with no record and
// the prefix ends as it was.
class RecordKeyGuard {
public:
    RecordKeyGuard();
    ~RecordKeyGuard();
    RecordKeyGuard(const RecordKeyGuard&) = delete;
    RecordKeyGuard& operator=(const RecordKeyGuard&) = delete;
};

// The maker's key: the profile's record key up to its last backslash.
const char* MakerKeyPath();
// The record key where the programs under test keep it.
const char* RecordKeyPath();

// The programs under test: the x86_64 programs beside the test program, or,
// with KIT_PROGRAMS_DIR set, those of that folder (the release's i686
// programs, run under 32-bit Wine). KIT_PROGRAM_BITS=32 says they are
// 32-bit programs: their HKLM\SOFTWARE is the registry's 32-bit view, and
// every record helper here works there.
std::string ProgramUnderTest(const char* name);
bool TestingThirtyTwoBitPrograms();
std::string ForRecordView(const std::string& path);

// Raw access to the record key for setting up and checking states.
bool RecordKeyExists(const char* path);
void PutRecordValue(const char* name, DWORD type, const void* data, DWORD bytes);
void PutRecordText(const char* name, const std::string& text);  // text + its zero
void PutRecordNumber(const char* name, DWORD value);
// The value's stored bytes as an ANSI reader gets them; false when missing.
bool GetRecordBytes(const char* name, std::vector<unsigned char>* bytes, DWORD* type);
// A text value of the record as an ANSI reader gets it; empty when missing.
std::string RecordText(const char* name);
// How many bytes the registry holds for the value. Text written through the
// ANSI functions is held as UTF-16: two bytes for each ASCII byte written.
DWORD StoredRecordBytes(const char* name);

// One of the prefix's emulated drive letters (d: to j:) made a drive of the
// given kind (DRIVE_CDROM, DRIVE_FIXED, ...) holding a disc with the label.
// On destruction the disc is taken out and the letter gets its usual kind.
class EmulatedDrive {
public:
    EmulatedDrive(char letter, UINT kind, const std::string& label);
    ~EmulatedDrive();
    EmulatedDrive(const EmulatedDrive&) = delete;
    EmulatedDrive& operator=(const EmulatedDrive&) = delete;
    std::string Root() const;  // "e:\"
    void AddFile(const std::string& relativePath, size_t bytes);
    // Every file and folder below FOLDER, with their times.
    void AddTree(const std::string& folder);
    // A large file made by setting its end: quick to make, no disk used.
    void AddSparseFile(const std::string& relativePath, int64_t bytes);

private:
    char letter_;
};

// Makes the shell open documents with the given extension (".html") with
// the tests' open_recorder program, which notes each path it is given in a
// log; puts the previous association back on destruction.
class OpenRecorder {
public:
    explicit OpenRecorder(const std::string& extension);
    ~OpenRecorder();
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;
    // The command lines the recorder was started with, waiting up to
    // timeoutMs for at least one.
    std::vector<std::string> Opened(DWORD timeoutMs = 10000) const;

private:
    std::string extension_;
    std::string previousProgId_;
    bool hadKey_ = false;
    bool hadProgId_ = false;
    std::string log_;
};

// ---- the title's names -------------------------------------------------------
// Folders and names put together from the profile (title/profile.h) the way
// the kit puts them together, so that the tests hold for whichever title
// the build carries.

// The main dialog's caption: the title and " Updata".
std::string MainDialogCaption();
// The program's hidden main window (the title's window class), which other
// programs and Windows send their close and end-of-session messages to.
HWND HiddenMainWindow(DWORD processId);
// While the program writes the title's files: a close sent to its hidden
// window leaves it there, and a logoff that asks first is refused by the
// hidden window and by the dialog. Reports the caller's line.
void ExpectCloseAndLogoffRefused(int line, DWORD processId, HWND dialog);
// base\Maker and base\Maker\Folder: the folders an install under base makes.
std::string MakerFolderIn(const std::string& base);
std::string InstallFolderIn(const std::string& base);
// shellFolder\Maker\Title: the program group in a shell folder.
std::string ProgramGroupIn(const std::string& shellFolder);
// base\Folder: the title's folder on its disc or beside update.exe, and a
// name in it as a path relative to base.
std::string TitleFolderIn(const std::string& base);
std::string InTitleFolder(const std::string& name);
// The update list's names that the install list does not hold, and those it
// holds too, in update list order.
std::vector<std::string> UpdateOnlyNames();
std::vector<std::string> NamesInBothLists();
// The install list's entries that lie in a subfolder ("movie/movie01.mpg"),
// in list order, and the subfolder of such an entry ("movie").
std::vector<std::string> SubfolderEntries();
std::string SubfolderOf(const std::string& entry);
// The text with its single-byte letters in upper case, or in lower case when
// that changes nothing; double-byte characters are left alone. The same
// name to the file system, a different one to an exact comparison.
std::string OtherLetterCase(const std::string& text);

// Polls the condition until it holds (true) or the time is up (false); by
// default as long as the window driver's waits (g_defaultWaitMs), which
// the tests of the 32-bit programs, slow under qemu, make 90 seconds.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = g_defaultWaitMs);

// Keeps the copy's stream operations (engine/seams.h) as a test sets them,
// and puts the standard ones back when it ends, however it ends.
class CopyStreamOpsGuard {
public:
    CopyStreamOpsGuard();
    explicit CopyStreamOpsGuard(const CopyStreamOps& ops);
    ~CopyStreamOpsGuard();
    CopyStreamOpsGuard(const CopyStreamOpsGuard&) = delete;
    CopyStreamOpsGuard& operator=(const CopyStreamOpsGuard&) = delete;
};

// Collects DebugLog texts while alive.
class TraceRecorder {
public:
    TraceRecorder();
    ~TraceRecorder();
    const std::vector<std::string>& Lines() const;
};

#endif
