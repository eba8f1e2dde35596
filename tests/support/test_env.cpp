/*
 * Builds the fixtures these tests run in: scratch folders and files with seeded contents, folders
 * that cannot be searched or whose names the ANSI code page cannot spell, a nearly full small
 * drive, Wine drive letters backed by Unix folders, the installation record in the registry,
 * document associations and the engine's seams. The classes are guards: each constructor changes
 * shared state (files, registry keys, drive definitions, folder modes, globals such as
 * g_copyStreamOps and g_debugLogSink) and the destructor puts it back, so their lifetimes bound
 * one test's changes. Setup failures throw through Fail. Several helpers read KIT_* environment
 * variables, and record paths go through ForRecordView so 32-bit runs reach the redirected
 * registry view.
 */
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/setup_engine.h"
#include "title/profile.h"

namespace {

// Every setup failure in this file ends here as an exception. That works in constructors and in
// functions that return values, where gtest's ASSERT macros cannot be used.
void Fail(const std::string& what) {
    throw std::runtime_error("test environment: " + what);
}

// Calls visit(name, isFolder) for each entry of the folder but "." and "..";
// false when the folder cannot be read.
template <typename Visit>
bool ForEachEntry(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string name = found.cFileName;
        // In a do-while, continue jumps to the loop condition, so FindNextFileA still advances
        // past the dot entries.
        if (name == "." || name == "..") continue;
        visit(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(search, &found));
    // The search handle is closed only after the last entry, and visit runs while it is open, so a
    // recursive visit holds one handle per folder level.
    FindClose(search);
    return true;
}

}  // namespace

// ---- files and folders ---------------------------------------------------

ScratchDir::ScratchDir() {
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    // GetTempPathA returns the needed size when the buffer is too small, so a length at or above
    // MAX_PATH means the path did not fit.
    if (length == 0 || length >= sizeof temp) Fail("no temp folder");
    // Shared by every ScratchDir in the process. Together with the process ID it makes names such
    // as kit1234_1 and kit1234_2, and a name left over from an earlier run is skipped by counting
    // on.
    static unsigned counter = 0;
    for (;;) {
        std::ostringstream name;
        name << temp << "kit" << GetCurrentProcessId() << "_" << ++counter;
        if (CreateDirectoryA(name.str().c_str(), nullptr)) {
            path_ = name.str();
            return;
        }
        // Any error other than an existing name throws, so the loop only repeats on name
        // collisions.
        if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("cannot make " + name.str());
    }
}

// Deletes everything under the folder, read-only files included, then the folder itself; failures
// are ignored.
ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::string PatternBytes(size_t bytes, unsigned seed) {
    std::string data(bytes, '\0');
    // Equal bytes and seed always give equal data. The state starts as seed times a constant plus
    // one (seed 0 starts at 1), and each byte is the top eight bits of the state after one linear
    // congruential step.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<char>(state >> 24);
    }
    return data;
}

void MakeFile(const std::string& path, size_t bytes, unsigned seed) {
    // trunc replaces an existing file. The data is built whole in memory first, so a large size
    // needs that much memory.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) Fail("cannot write " + path);
    out << PatternBytes(bytes, seed);
}

void MakeFolder(const std::string& path) {
    // An existing folder counts as success, so callers may make the same folder twice.
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        Fail("cannot make folder " + path);
    }
}

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector, the same as an empty file.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    // True for folders as well as files.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int64_t FileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    // Joins the two 32-bit halves, so high 1 and low 5 give 4294967301. The -1 above means the
    // path could not be queried.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void RemoveContents(const std::string& path) {
    ForEachEntry(path, [&](const std::string& name, bool isFolder) {
        const std::string child = path + "\\" + name;
        // Deletion fails on read-only entries, so the attribute is cleared first. Failures of
        // either delete are ignored.
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (isFolder) {
            RemoveTree(child);
        } else {
            DeleteFileA(child.c_str());
        }
    });
}

void RemoveTree(const std::string& path) {
    // RemoveContents and RemoveTree call each other to walk down the tree. If the folder cannot be
    // read, its removal is still tried and fails quietly when the folder is not empty.
    RemoveContents(path);
    RemoveDirectoryA(path.c_str());
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    // The full path of this program's file is cut at its last backslash, leaving its folder
    // without a trailing backslash.
    GetModuleFileNameA(nullptr, path, sizeof path);
    *strrchr(path, '\\') = '\0';
    return path;
}

std::string BesideThisProgram(const char* name) { return ProgramFolder() + "\\" + name; }

std::string CommonProgramsFolder() {
    char path[MAX_PATH] = {};
    // The buffer is zeroed, so a failed lookup gives an empty string.
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_PROGRAMS, FALSE);
    return path;
}

FILETIME FileTimeFromUnix(int64_t seconds) {
    // FILETIME counts 100-nanosecond ticks from a 1601 epoch, so Unix seconds are shifted by the
    // seconds between the two epochs and then scaled by ten million. For example, 0 gives
    // 116444736000000000 ticks.
    uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

namespace {

// Sets the times given (null leaves a time as it is).
bool SetTimes(const std::string& path, const FILETIME* accessed, const FILETIME* written) {
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open folders as well as files, so the times of
    // both can be set. Only attribute-write access is requested.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The null creation time, and a null accessed time, leave those times unchanged.
    BOOL ok = SetFileTime(file, nullptr, accessed, written);
    CloseHandle(file);
    return ok != FALSE;
}

}  // namespace

bool SetLastWriteTime(const std::string& path, FILETIME time) {
    return SetTimes(path, nullptr, &time);
}

bool SetAccessAndWriteTimes(const std::string& path, FILETIME accessed, FILETIME written) {
    return SetTimes(path, &accessed, &written);
}

FILETIME LastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // When the query fails, the zeroed structure gives an all-zero time.
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

FILETIME LastAccessTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastAccessTime;
}

namespace {

void ReadFolderFilesInto(const std::string& folder, const std::string& prefix, FolderFiles* files) {
    ForEachEntry(folder, [&](const std::string& name, bool isFolder) {
        if (isFolder) {
            // Keys are paths relative to the top folder, joined with backslashes. For example,
            // folder\sub\a.bin is stored as sub\a.bin, and the prefix grows by one folder name per
            // level.
            ReadFolderFilesInto(folder + "\\" + name, prefix + name + "\\", files);
        } else {
            (*files)[prefix + name] = ReadBytes(folder + "\\" + name);
        }
    });
}

}  // namespace

// Maps every file below folder, at any depth, to its bytes. Folders get no entries of their own,
// so an empty subfolder leaves no trace.
FolderFiles ReadFolderFiles(const std::string& folder) {
    FolderFiles files;
    ReadFolderFilesInto(folder, "", &files);
    return files;
}

UnwritableNameFolder::UnwritableNameFolder(const std::string& parent, const wchar_t* name) {
    wchar_t wideParent[MAX_PATH];
    // The child's name is wide and may hold characters the ANSI code page has no bytes for, so the
    // parent is widened and the folder is made with the wide API.
    if (MultiByteToWideChar(CP_ACP, 0, parent.c_str(), -1, wideParent, MAX_PATH) == 0) {
        Fail("cannot widen " + parent);
    }
    wide_ = std::wstring(wideParent) + L"\\" + name;
    if (!CreateDirectoryW(wide_.c_str(), nullptr)) Fail("cannot make a folder in " + parent);
    wchar_t shortPath[MAX_PATH];
    char ansi[MAX_PATH];
    BOOL lost = FALSE;
    // The folder must then be reachable through its short name. That name has to fit in MAX_PATH
    // and turn into ANSI with no character lost or swapped for a look-alike, which is what
    // WC_NO_BEST_FIT_CHARS and the lost flag check.
    const DWORD length = GetShortPathNameW(wide_.c_str(), shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH ||
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortPath, -1, ansi, MAX_PATH, nullptr,
                            &lost) == 0 ||
        lost) {
        // The error is read at once, before later calls can change it. The message shows the short
        // path as UTF-8 so every character in it is readable.
        const DWORD error = GetLastError();
        char shown[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_UTF8, 0, shortPath, -1, shown, sizeof shown, nullptr, nullptr);
        Fail("no short name the ANSI code page can write in " + parent + " (" +
             std::to_string(length) + " characters: " + (length > 0 ? shown : "none") +
             ", error " + std::to_string(error) + ")");
    }
    // short_ is the ANSI path that tests and the destructor use; wide_ keeps the real name.
    short_ = ansi;
}

UnwritableNameFolder::~UnwritableNameFolder() { RemoveTree(short_); }

namespace {

// Runs /bin/chmod MODE on a Unix folder, through Wine's start of a Unix
// program (which gives no handle to wait on), and waits until a look into
// the folder answers as expected.
void ChangeMode(const std::string& folder, const std::string& unixFolder, const char* mode,
                DWORD expectedError) {
    // The Unix path is quoted on the command line so that spaces in it survive.
    std::string commandLine = "/bin/chmod " + std::string(mode) + " \"" + unixFolder + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Z:\bin\chmod is the Unix program reached through drive z:, the Unix root.
    if (!CreateProcessA("Z:\\bin\\chmod", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        Fail("cannot start chmod for " + folder);
    }
    // kit-probe never exists. Under mode 000, looking it up fails with ERROR_ACCESS_DENIED; once
    // the mode is restored it fails with ERROR_FILE_NOT_FOUND. The error alone therefore shows
    // which mode is in force.
    const std::string probe = folder + "\\kit-probe";
    // Makes up to 500 tries 20 ms apart, about ten seconds, before giving up.
    for (int wait = 0; wait < 500; ++wait) {
        if (GetFileAttributesA(probe.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == expectedError) {
            return;
        }
        Sleep(20);
    }
    Fail("chmod " + std::string(mode) + " did not take effect on " + folder);
}

}  // namespace

UnsearchableFolder::UnsearchableFolder(const std::string& folder) : folder_(folder) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    // wine_get_unix_file_name is looked up at run time. Where kernel32 lacks it, the constructor
    // throws.
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH];
    if (toUnix == nullptr || MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH) == 0) {
        Fail("no Unix name for " + folder);
    }
    char* unixName = toUnix(wide);
    if (unixName == nullptr) Fail("no Unix name for " + folder);
    unixFolder_ = unixName;
    // The returned name was allocated on the process heap, so it is freed there once copied into
    // unixFolder_.
    HeapFree(GetProcessHeap(), 0, unixName);
    // From here on, lookups inside the folder fail with access denied until the destructor sets
    // mode 755.
    ChangeMode(folder_, unixFolder_, "000", ERROR_ACCESS_DENIED);
}

UnsearchableFolder::~UnsearchableFolder() {
    // Restoring also waits for the change to take effect, so cleanup that runs next, such as a
    // ScratchDir removing the tree, finds the folder readable.
    ChangeMode(folder_, unixFolder_, "755", ERROR_FILE_NOT_FOUND);
}

HeldFile::HeldFile(const std::string& path, DWORD access, DWORD share)
    : handle_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) Fail("cannot hold " + path);
}

HeldFile::~HeldFile() { CloseHandle(handle_); }

bool FilledSmallDrive::Available() {
    // Without the mount, k: leads to an empty folder on the big disk.
    ULARGE_INTEGER available, total, totalFree;
    // 64ull << 20 is 64 MiB (67108864 bytes). A failed query also counts as unavailable.
    return GetDiskFreeSpaceExA(kSmallDriveRoot, &available, &total, &totalFree) &&
           total.QuadPart < (64ull << 20);
}

bool FilledSmallDrive::Promised() {
    // Only the exact text 1 counts; an unset variable or any other value gives false.
    const char* mounted = getenv("KIT_SMALL_DRIVE_MOUNTED");
    return mounted != nullptr && strcmp(mounted, "1") == 0;
}

uint64_t FilledSmallDrive::FreeBytes() {
    ULARGE_INTEGER available, total, totalFree;
    // totalFree is the drive's whole free space, whatever the caller's quota. It is 0 on failure,
    // which makes the filling loop stop at once.
    if (!GetDiskFreeSpaceExA(kSmallDriveRoot, &available, &total, &totalFree)) return 0;
    return totalFree.QuadPart;
}

FilledSmallDrive::FilledSmallDrive(uint64_t leaveFreeBytes)
    : filler_(std::string(kSmallDriveRoot) + "kit-filler.bin") {
    HANDLE file = CreateFileA(filler_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot make " + filler_);
    // Blocks of shrinking size until the drive refuses even a small one or
    // only the wanted room is left.
    static char block[1 << 20];
    // A refused or short write halves the block size, and the loop ends once the size falls below
    // 512. For example, with 3 MiB free and leaveFreeBytes of 1 MiB, two 1 MiB writes leave free
    // equal to the target, and the loop breaks.
    for (DWORD size = sizeof block; size >= 512;) {
        uint64_t free = FreeBytes();
        if (free <= leaveFreeBytes) break;
        // Never writes past the wanted room: with 300000 bytes free above the target, the chunk is
        // 300000 rather than the block size.
        DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(size, free - leaveFreeBytes));
        DWORD written = 0;
        if (!WriteFile(file, block, chunk, &written, nullptr) || written < chunk) size /= 2;
    }
    CloseHandle(file);
}

// Deleting the single filler file gives all the room back.
FilledSmallDrive::~FilledSmallDrive() { DeleteFileA(filler_.c_str()); }

// ---- the installation record ----------------------------------------------

namespace {

// A fixed path that does not go through ForRecordView, so the same backup key is used in 32-bit
// runs.
constexpr char kBackupKeyPath[] = "SOFTWARE\\KitTestBackup";

bool KeyExists(HKEY root, const char* path) {
    HKEY key;
    // Only read access is requested, so a key that exists but cannot be read counts as missing.
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Copies the tree at from (under HKLM) to to, replacing what was there.
void CopyTree(const char* from, const char* to) {
    // The target is cleared before the source is checked, so a missing source leaves no target at
    // all.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, to);
    HKEY source, target;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, from, 0, KEY_READ, &source) != ERROR_SUCCESS) return;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target,
                        nullptr) != ERROR_SUCCESS) {
        RegCloseKey(source);
        Fail(std::string("cannot make ") + to);
    }
    // Copies the subkeys and values of source into target. Both handles are closed before any
    // failure is reported.
    LONG copied = RegCopyTreeA(source, nullptr, target);
    RegCloseKey(source);
    RegCloseKey(target);
    if (copied != ERROR_SUCCESS) Fail(std::string("cannot copy ") + from);
}

}  // namespace

bool TestingThirtyTwoBitPrograms() {
    // Only the exact text 32 selects 32-bit programs.
    const char* bits = getenv("KIT_PROGRAM_BITS");
    return bits != nullptr && strcmp(bits, "32") == 0;
}

std::string ForRecordView(const std::string& path) {
    static const char kSoftware[] = "SOFTWARE\\";
    const size_t prefix = sizeof kSoftware - 1;
    if (!TestingThirtyTwoBitPrograms() || path.size() < prefix ||
        _strnicmp(path.c_str(), kSoftware, prefix) != 0) {
        return path;
    }
    // A 32-bit program's HKLM\SOFTWARE is this process's SOFTWARE\Wow6432Node.
    return path.substr(0, prefix) + "Wow6432Node\\" + path.substr(prefix);
}

const char* RecordKeyPath() {
    // Computed once, on the first call. The static string outlives every caller, so the returned
    // pointer stays valid.
    static const std::string path = ForRecordView(g_profileKeyPath);
    return path.c_str();
}

const char* MakerKeyPath() {
    static const std::string path = [] {
        const std::string record = g_profileKeyPath;
        // The maker's key is the record key's parent, so a record at SOFTWARE\A\B gives
        // SOFTWARE\A. The cut is made before the 32-bit redirect is applied.
        const size_t cut = record.rfind('\\');
        if (cut == std::string::npos) Fail("the record key " + record + " has no maker's key above it");
        return ForRecordView(record.substr(0, cut));
    }();
    return path.c_str();
}

namespace {

// A folder a variable names: a Unix one through Wine's drive z:, the Unix
// root; without the variable, the folder beside this program.
std::string FolderNamedBy(const char* variable, const std::string& otherwise) {
    const char* folder = getenv(variable);
    // An unset or empty variable falls back to otherwise.
    if (folder == nullptr || folder[0] == '\0') return otherwise;
    std::string path = folder;
    // Only absolute Unix paths are converted, so /opt/kit becomes z:\opt\kit. Other values are
    // used as they are.
    if (path[0] == '/') {
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        path = "z:" + path;
    }
    return path;
}

}  // namespace

std::string ProgramUnderTest(const char* name) {
    return FolderNamedBy("KIT_PROGRAMS_DIR", ProgramFolder()) + "\\" + name;
}

std::string PlantedDll(const char* name) {
    // Without KIT_PLANTED_DIR, the DLLs come from the planted folder beside this test program.
    return FolderNamedBy("KIT_PLANTED_DIR", BesideThisProgram("planted")) + "\\" + name;
}

std::string WineLoader() {
    const char* loader = getenv("KIT_WINE_LOADER");
    // Only an absolute Unix path is accepted.
    if (loader == nullptr || loader[0] != '/') Fail("KIT_WINE_LOADER is not set; run through scripts/wine-run.sh");
    return loader;
}

const std::vector<std::string>& WesternCodePage() {
    // Environment entries that give the started program a UTF-8 English locale.
    static const std::vector<std::string> variables = {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"};
    return variables;
}

const char* CodePageName(ProgramCodePage page) {
    // Any value other than kJapanese gives CodePage1252.
    return page == ProgramCodePage::kJapanese ? "CodePage932" : "CodePage1252";
}

std::ostream& operator<<(std::ostream& out, ProgramCodePage page) {
    return out << CodePageName(page);
}

RunningProgram* StartProgram(const std::string& path, const std::string& folder,
                             ProgramCodePage page) {
    // The object is made with new, so the caller owns it. The Japanese case uses the two-argument
    // form; every other page also passes the Wine loader and the western locale variables.
    if (page == ProgramCodePage::kJapanese) return new RunningProgram(path, folder);
    return new RunningProgram(path, folder, WineLoader(), WesternCodePage());
}

RecordKeyGuard::RecordKeyGuard() {
    // The whole maker key, not only the record, is copied to kBackupKeyPath and then removed, so
    // each test starts with no record and nothing else under the maker's key.
    if (KeyExists(HKEY_LOCAL_MACHINE, MakerKeyPath())) {
        CopyTree(MakerKeyPath(), kBackupKeyPath);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
    }
}

RecordKeyGuard::~RecordKeyGuard() {
    // Whatever the test left is deleted first. The backup is copied back only if one exists, so a
    // machine that had no maker key ends with none.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
    if (KeyExists(HKEY_LOCAL_MACHINE, kBackupKeyPath)) {
        CopyTree(kBackupKeyPath, MakerKeyPath());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kBackupKeyPath);
    }
}

bool RecordKeyExists(const char* path) {
    return KeyExists(HKEY_LOCAL_MACHINE, ForRecordView(path).c_str());
}

void PutRecordValue(const char* name, DWORD type, const void* data, DWORD bytes) {
    HKEY key;
    // The record key is created when missing, so a value can be put before anything else has made
    // the key.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, RecordKeyPath(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        Fail("cannot make the record key");
    }
    LONG set = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
    RegCloseKey(key);
    if (set != ERROR_SUCCESS) Fail(std::string("cannot set ") + name);
}

void PutRecordText(const char* name, const std::string& text) {
    // The length counts the terminating NUL, which REG_SZ data includes.
    PutRecordValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void PutRecordNumber(const char* name, DWORD value) {
    PutRecordValue(name, REG_DWORD, &value, sizeof value);
}

bool GetRecordBytes(const char* name, std::vector<unsigned char>* bytes, DWORD* type) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordKeyPath(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD size = 0;
    // The first query asks only for the size. The second reads into a buffer of that size, which
    // is then trimmed to the size actually returned. If the value grew in between, the second call
    // fails and the function returns false.
    LONG result = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        bytes->assign(size, 0);
        result = RegQueryValueExA(key, name, nullptr, type, bytes->data(), &size);
        bytes->resize(size);
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

std::string RecordText(const char* name) {
    std::vector<unsigned char> bytes;
    DWORD type = 0;
    if (!GetRecordBytes(name, &bytes, &type)) return std::string();
    // Stops at the first NUL, dropping the terminator. A missing key or value gives an empty
    // string.
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0'));
}

DWORD StoredRecordBytes(const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordKeyPath(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    wchar_t wideName[256];
    // The name is widened because the wide query reports the value's stored size, which for text
    // counts UTF-16 bytes rather than the ANSI bytes GetRecordBytes returns. Names must fit in 256
    // wide characters.
    MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, 256);
    DWORD size = 0;
    // Gives 0 when the key or value is missing.
    if (RegQueryValueExW(key, wideName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) size = 0;
    RegCloseKey(key);
    return size;
}

// ---- emulated drives -------------------------------------------------------

namespace {

// Wine's mount manager request that (re)defines a drive letter as a Unix
// folder of a given kind; the volume label is read from the folder's
// .windows-label file when the drive is defined.
struct MountManagerUnixDrive {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDev;
    WCHAR letter;
    // The offsets count bytes from the start of the request buffer; DefineDrive sets only
    // mountPointOffset, so the others stay 0.
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

std::string MediaFolder(char letter) {
    const char* media = getenv("KIT_MEDIA_DIR");
    if (media == nullptr) Fail("KIT_MEDIA_DIR is not set; run through scripts/wine-run.sh");
    // Returns a Unix path, KIT_MEDIA_DIR plus / and the letter, giving one folder per emulated
    // drive.
    return std::string(media) + "/" + letter;
}

UINT UsualKind(char letter) {
    const char* drives = getenv("KIT_DRIVES");  // "d:cdrom e:cdrom ..."
    if (drives == nullptr) Fail("KIT_DRIVES is not set");
    std::istringstream list(drives);
    std::string entry;
    while (list >> entry) {
        // Each entry is a letter, a colon and a kind. In d:cdrom, entry[0] is d and substr(2) is
        // cdrom. Kinds not named below count as fixed drives.
        if (entry[0] != letter) continue;
        std::string kind = entry.substr(2);
        if (kind == "cdrom") return DRIVE_CDROM;
        if (kind == "floppy") return DRIVE_REMOVABLE;
        if (kind == "network") return DRIVE_REMOTE;
        if (kind == "ramdisk") return DRIVE_RAMDISK;
        return DRIVE_FIXED;
    }
    // A letter missing from the list throws, so the return after it is never reached.
    Fail(std::string("drive ") + letter + ": is not one of the emulated drives");
    return DRIVE_UNKNOWN;
}

void DefineDrive(char letter, UINT kind) {
    std::string mountPoint = MediaFolder(letter);
    // The vector is zeroed, so the mount point ends with a NUL and every field not set below stays
    // 0. A 10-byte mount point makes the buffer the structure's size plus 11.
    std::vector<char> request(sizeof(MountManagerUnixDrive) + mountPoint.size() + 1, 0);
    auto* drive = reinterpret_cast<MountManagerUnixDrive*>(request.data());
    drive->size = static_cast<ULONG>(request.size());
    drive->type = kind;
    drive->letter = static_cast<WCHAR>(letter);
    drive->mountPointOffset = sizeof(MountManagerUnixDrive);
    memcpy(request.data() + sizeof(MountManagerUnixDrive), mountPoint.c_str(), mountPoint.size());
    // The mount manager device is opened for each request and closed right after it.
    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (manager == INVALID_HANDLE_VALUE) Fail("no mount manager");
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(manager, kDefineUnixDrive, request.data(),
                              static_cast<DWORD>(request.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(manager);
    if (!ok) Fail(std::string("cannot define drive ") + letter + ":");
}

// Clears the drive's files through its letter, both before the drive is defined anew and after a
// test.
void EmptyDrive(char letter) { RemoveContents(std::string(1, letter) + ":"); }

std::string Utf8FromAnsi(const std::string& ansi) {
    // Converts through UTF-16, sizing each step with a first call. Empty input is returned as is,
    // because a zero length is an error to the conversion calls.
    if (ansi.empty()) return ansi;
    const int size = static_cast<int>(ansi.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, &text[0], wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

}  // namespace

EmulatedDrive::EmulatedDrive(char letter, UINT kind, const std::string& label)
    : letter_(letter) {
    UsualKind(letter);  // refuses letters the prefix does not emulate
    // Cleared before the label is written, so the new label file is not removed along with the old
    // contents.
    EmptyDrive(letter);
    if (!label.empty()) {
        // Wine reads the label file as UTF-8; the label comes as code page
        // 932 bytes, as the programs see it.
        std::ofstream out(Root() + ".windows-label", std::ios::binary | std::ios::trunc);
        out << Utf8FromAnsi(label) << "\n";
    }
    // Defined last, because the label file is read at the moment the drive is defined.
    DefineDrive(letter, kind);
}

EmulatedDrive::~EmulatedDrive() {
    EmptyDrive(letter_);
    // Defined again as the kind KIT_DRIVES lists, with no label file, since the contents were just
    // cleared.
    DefineDrive(letter_, UsualKind(letter_));
}

std::string EmulatedDrive::Root() const { return std::string(1, letter_) + ":\\"; }

void EmulatedDrive::AddFile(const std::string& relativePath, size_t bytes) {
    std::string path = Root();
    size_t start = 0;
    // Each backslash in relativePath marks a folder to make, shallowest first: a\b\c.txt makes a,
    // then a\b, then the file.
    for (size_t slash; (slash = relativePath.find('\\', start)) != std::string::npos;
         start = slash + 1) {
        MakeFolder(path + relativePath.substr(0, slash));
    }
    MakeFile(path + relativePath, bytes);
}

// ---- document associations ---------------------------------------------------

namespace {

// The ProgId the extension is pointed at; its open command runs open_recorder.exe.
constexpr char kRecorderProgId[] = "KitTest.OpenRecorder";

std::string ReadDefaultValue(HKEY root, const std::string& path, bool* found) {
    char value[1024] = {};
    DWORD size = sizeof value;
    *found = RegGetValueA(root, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) ==
             ERROR_SUCCESS;
    return value;
}

void WriteDefaultValue(HKEY root, const std::string& path, const std::string& value) {
    HKEY key;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        Fail("cannot make " + path);
    }
    // The size includes the terminating NUL. The result of the set is not checked.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}


}  // namespace

OpenRecorder::OpenRecorder(const std::string& extension) : extension_(extension) {
    // Both facts are kept so the destructor can return the extension to one of three states: its
    // default value restored, the key kept without a default value, or the key removed.
    hadKey_ = KeyExists(HKEY_CLASSES_ROOT, extension.c_str());
    previousProgId_ = ReadDefaultValue(HKEY_CLASSES_ROOT, extension, &hadProgId_);
    WriteDefaultValue(HKEY_CLASSES_ROOT, extension, kRecorderProgId);
    WriteDefaultValue(HKEY_CLASSES_ROOT, std::string(kRecorderProgId) + "\\shell\\open\\command",
                      "\"" + BesideThisProgram("open_recorder.exe") + "\" \"%1\"");
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // One log per process in the temp folder, deleted before use. The variable tells open_recorder
    // where to write, and programs the shell starts from this process inherit it.
    log_ = std::string(temp) + "kit_opened_" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(log_.c_str());
    SetEnvironmentVariableA("KIT_OPENED_LOG", log_.c_str());
}

OpenRecorder::~OpenRecorder() {
    if (hadProgId_) {
        WriteDefaultValue(HKEY_CLASSES_ROOT, extension_, previousProgId_);
    } else if (hadKey_) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, extension_.c_str(), 0, KEY_ALL_ACCESS, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, nullptr);
            RegCloseKey(key);
        }
    } else {
        // The key did not exist before, so it is removed entirely.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, extension_.c_str());
    }
    // The recorder ProgId and its command are removed in every case.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kRecorderProgId);
    SetEnvironmentVariableA("KIT_OPENED_LOG", nullptr);
    DeleteFileA(log_.c_str());
}

std::vector<std::string> OpenRecorder::Opened(DWORD timeoutMs) const {
    std::vector<std::string> lines;
    DWORD start = GetTickCount();
    // The log is read whole on every pass. The loop stops at the first pass that finds a line, or
    // after timeoutMs, returning an empty list in that case. Unsigned subtraction keeps the
    // timeout correct across a GetTickCount wrap.
    do {
        std::ifstream in(log_);
        std::string line;
        lines.clear();
        while (std::getline(in, line)) lines.push_back(line);
        if (!lines.empty()) break;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return lines;
}

namespace {

void CopyFolderInto(const std::string& from, const std::string& to) {
    // Each folder is made before its contents are copied. Existing files in the target are
    // overwritten, because CopyFileA's last argument is FALSE.
    const bool read = ForEachEntry(from, [&](const std::string& name, bool isFolder) {
        if (isFolder) {
            MakeFolder(to + "\\" + name);
            CopyFolderInto(from + "\\" + name, to + "\\" + name);
        } else if (!CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE)) {
            Fail("cannot copy " + from + "\\" + name);
        }
    });
    // A source folder that cannot be listed fails the copy; nested folders report this the same
    // way from their own calls.
    if (!read) Fail("cannot read " + from);
}

}  // namespace

void EmulatedDrive::AddTree(const std::string& folder) {
    std::string root = Root();
    root.pop_back();  // "e:"
    // Copies the contents of folder, not the folder itself, onto the drive's root.
    CopyFolderInto(folder, root);
}

void EmulatedDrive::AddSparseFile(const std::string& relativePath, int64_t bytes) {
    // The file is made empty first, which also makes its folders. Its end is then moved to the
    // wanted length without writing data, so it reports bytes as its size.
    AddFile(relativePath, 0);
    HANDLE file = CreateFileA((Root() + relativePath).c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot open " + relativePath);
    LARGE_INTEGER end;
    end.QuadPart = bytes;
    // Both calls must succeed, and the handle is closed before a failure throws.
    BOOL ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!ok) Fail("cannot size " + relativePath);
}

// ---- the title's names --------------------------------------------------------

std::string MainDialogCaption() { return std::string(g_profileTitle) + " Updata"; }

namespace {

// Carries the wanted process in, and the matching window out, through EnumWindows' LPARAM.
struct HiddenWindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK TakeHiddenMainWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<HiddenWindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    // Returning TRUE continues the enumeration. FALSE stops it at the first top-level window owned
    // by the process with the title's window class.
    if (owner != search->processId || strcmp(className, g_windowClassName) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND HiddenMainWindow(DWORD processId) {
    HiddenWindowSearch search = {processId, nullptr};
    EnumWindows(TakeHiddenMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void ExpectCloseAndLogoffRefused(int line, DWORD processId, HWND dialog) {
    ::testing::ScopedTrace trace(__FILE__, line, "close and logoff sent here");
    HWND hidden = HiddenMainWindow(processId);
    // Inside this void function, ASSERT returns at once when no window was found.
    ASSERT_NE(hidden, nullptr);
    DWORD_PTR answer = 0;
    // The window still existing after WM_CLOSE shows that the program refused to close.
    SendMessageTimeoutW(hidden, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    EXPECT_TRUE(IsWindow(hidden)) << "closed from outside while files were written";
    for (HWND window : {hidden, dialog}) {
        // Preset to 1 so that an answer of 0 can only come from the window itself. A zero return
        // from SendMessageTimeoutW means the send failed or timed out after ten seconds.
        answer = 1;
        ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                      SMTO_ABORTIFHUNG, 10000, &answer), 0);
        EXPECT_EQ(answer, 0u) << "the end of the session was allowed while files were written";
    }
}

// Names are joined with backslashes: base\maker, then base\maker\folder for the install folder and
// shellFolder\maker\title for the program group.
std::string MakerFolderIn(const std::string& base) { return base + "\\" + g_profileMaker; }

std::string InstallFolderIn(const std::string& base) {
    return MakerFolderIn(base) + "\\" + g_profileFolder;
}

std::string ProgramGroupIn(const std::string& shellFolder) {
    return MakerFolderIn(shellFolder) + "\\" + g_profileTitle;
}

std::string TitleFolderIn(const std::string& base) { return base + "\\" + g_profileFolder; }

std::string InTitleFolder(const std::string& name) {
    return std::string(g_profileFolder) + "\\" + name;
}

namespace {

bool InInstallList(const char* name) {
    // g_installList and g_updateList both end with a null entry. Names are compared byte for byte,
    // letter case included.
    for (size_t k = 0; g_installList[k] != nullptr; ++k) {
        if (strcmp(g_installList[k], name) == 0) return true;
    }
    return false;
}

std::vector<std::string> UpdateNames(bool inInstallList) {
    std::vector<std::string> names;
    for (size_t k = 0; g_updateList[k] != nullptr; ++k) {
        // inInstallList picks which half to keep: false keeps names found only in the update list,
        // true keeps names in both lists.
        if (InInstallList(g_updateList[k]) == inInstallList) names.push_back(g_updateList[k]);
    }
    return names;
}

}  // namespace

std::vector<std::string> UpdateOnlyNames() { return UpdateNames(false); }

std::vector<std::string> NamesInBothLists() { return UpdateNames(true); }

std::vector<std::string> SubfolderEntries() {
    std::vector<std::string> entries;
    for (size_t k = 0; g_installList[k] != nullptr; ++k) {
        // Entries holding either kind of slash lie in a subfolder.
        if (strpbrk(g_installList[k], "/\\") != nullptr) entries.push_back(g_installList[k]);
    }
    return entries;
}

std::string SubfolderOf(const std::string& entry) {
    // Keeps everything before the last slash, so data\a.bin gives data. With no slash,
    // find_last_of returns npos and the whole entry comes back.
    return entry.substr(0, entry.find_last_of("/\\"));
}

std::string OtherLetterCase(const std::string& text) {
    // Upper case is tried first, then lower: abc gives ABC, ABC gives abc, and text with no ASCII
    // letter, such as 123, comes back unchanged.
    for (bool upper : {true, false}) {
        std::string changed = text;
        for (size_t k = 0; k < changed.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(changed[k]);
            // Double-byte characters of code page 932 are left whole; only single-byte ASCII is
            // changed.
            if (IsDBCSLeadByteEx(932, c)) {
                ++k;  // the trail byte may look like a letter
            } else if (c < 0x80) {
                changed[k] = static_cast<char>(upper ? toupper(c) : tolower(c));
            }
        }
        if (changed != text) return changed;
    }
    return text;
}

namespace {

// The 32-bit programs run under qemu: a step that takes a second here can
// take ten there.
const bool kWaitsSized = [] {
    // Runs once while this file's statics are initialized; the bool exists only to make that
    // happen.
    if (TestingThirtyTwoBitPrograms()) g_defaultWaitMs = 90000;
    return true;
}();

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    // The condition is checked before any wait, so a condition that is already true returns at
    // once. Otherwise it is polled every 10 ms, and unsigned tick subtraction stays correct across
    // a GetTickCount wrap.
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
    return true;
}

// ---- seams ------------------------------------------------------------------

CopyStreamOpsGuard::CopyStreamOpsGuard() = default;

// Installs the given ops for the guard's lifetime.
CopyStreamOpsGuard::CopyStreamOpsGuard(const CopyStreamOps& ops) { g_copyStreamOps = ops; }

// Always restores the standard ops, not whatever was installed before. The default constructor
// leaves the ops untouched, but its guard still restores them on destruction.
CopyStreamOpsGuard::~CopyStreamOpsGuard() { g_copyStreamOps = StandardCopyStreamOps(); }

// ---- traces -----------------------------------------------------------------

namespace {
std::vector<std::string> g_traceLines;
// Each traced text is copied into the file-wide list.
void RecordTrace(const char* text) { g_traceLines.push_back(text); }
}  // namespace

TraceRecorder::TraceRecorder() {
    // The list is shared by all recorders and cleared on each construction, so a second recorder
    // erases the first one's lines.
    g_traceLines.clear();
    g_debugLogSink = RecordTrace;
}

// Unhooks the sink but keeps the lines. Lines returns the file-wide list itself, so traces stay
// readable until the next recorder clears them.
TraceRecorder::~TraceRecorder() { g_debugLogSink = nullptr; }

const std::vector<std::string>& TraceRecorder::Lines() const { return g_traceLines; }
