/*
 * File and folder helpers for the tests, built on the Win32 ANSI calls: scratch folders, files of
 * repeatable pattern bytes, recursive reading, copying and removal, and file times. Other helpers
 * put folders into hard states: a name with no ANSI short form, a folder whose Unix mode is 000,
 * or a file held open. Each state-making class undoes its state in its destructor. Most helpers
 * end the test through Fail when a step they need does not succeed.
 */
#include "tests/support/files.h"

#include <shlobj.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/setup_failure.h"

namespace {

// Calls visit(name, isFolder) for each entry of the folder but "." and "..";
// false when the folder cannot be read.
template <typename Visit>
bool ForEachEntry(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string name = found.cFileName;
        // A continue in a do-while still reaches the FindNextFileA condition, so skipping . and ..
        // does not end the walk.
        if (name == "." || name == "..") continue;
        visit(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

}  // namespace

// Tries temp\kit<process id>_<n> with a counter shared by all instances, moving to the next number
// while the name exists; any other error fails the test.
ScratchDir::ScratchDir() {
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    if (length == 0 || length >= sizeof temp) Fail("no temp folder");
    static unsigned counter = 0;
    for (;;) {
        std::ostringstream name;
        name << temp << "kit" << GetCurrentProcessId() << "_" << ++counter;
        if (CreateDirectoryA(name.str().c_str(), nullptr)) {
            path_ = name.str();
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("cannot make " + name.str());
    }
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::string PatternBytes(size_t bytes, unsigned seed) {
    std::string data(bytes, '\0');
    // Multiplying by an odd constant gives different seeds different starting states; each byte is
    // the top 8 bits of a linear congruential step, so the same size and seed always give the same
    // data.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<char>(state >> 24);
    }
    return data;
}

void MakeFile(const std::string& path, size_t bytes, unsigned seed) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) Fail("cannot write " + path);
    out << PatternBytes(bytes, seed);
}

void MakeFolder(const std::string& path) {
    // An existing folder counts as made.
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        Fail("cannot make folder " + path);
    }
}

// A missing or unreadable file gives an empty vector.
std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Joins the two 32-bit halves of the size; gives -1 when the attributes cannot be read.
int64_t FileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Clears each entry's attributes first so read-only files and folders can be deleted; the folder
// itself stays, and failures are passed over.
void RemoveContents(const std::string& path) {
    ForEachEntry(path, [&](const std::string& name, bool isFolder) {
        const std::string child = path + "\\" + name;
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (isFolder) {
            RemoveTree(child);
        } else {
            DeleteFileA(child.c_str());
        }
    });
}

void RemoveTree(const std::string& path) {
    RemoveContents(path);
    RemoveDirectoryA(path.c_str());
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    // Cuts the program's path at its last backslash, leaving its folder.
    GetModuleFileNameA(nullptr, path, sizeof path);
    *strrchr(path, '\\') = '\0';
    return path;
}

std::string BesideThisProgram(const char* name) { return ProgramFolder() + "\\" + name; }

std::string CommonProgramsFolder() {
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_PROGRAMS, FALSE);
    return path;
}

FILETIME FileTimeFromUnix(int64_t seconds) {
    // FILETIME counts 100-nanosecond ticks from 1601; the added constant is the seconds from then
    // to the Unix epoch, so seconds 0 gives 116444736000000000 ticks.
    uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

namespace {

// Sets the times given (null leaves a time as it is).
bool SetTimes(const std::string& path, const FILETIME* accessed, const FILETIME* written) {
    // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well as files; the creation time is
    // always left as it is.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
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
    // When the attributes cannot be read, the time comes back zero.
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

FILETIME LastAccessTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastAccessTime;
}

namespace {

// Keys are paths relative to the first folder, joined with backslashes, such as sub\a.bin.
void ReadFolderFilesInto(const std::string& folder, const std::string& prefix, FolderFiles* files) {
    ForEachEntry(folder, [&](const std::string& name, bool isFolder) {
        if (isFolder) {
            ReadFolderFilesInto(folder + "\\" + name, prefix + name + "\\", files);
        } else {
            (*files)[prefix + name] = ReadBytes(folder + "\\" + name);
        }
    });
}

}  // namespace

FolderFiles ReadFolderFiles(const std::string& folder) {
    FolderFiles files;
    ReadFolderFilesInto(folder, "", &files);
    return files;
}

UnwritableNameFolder::UnwritableNameFolder(const std::string& parent, const wchar_t* name) {
    wchar_t wideParent[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, parent.c_str(), -1, wideParent, MAX_PATH) == 0) {
        Fail("cannot widen " + parent);
    }
    // The folder is made under its wide name; only its short name, converted without loss to the
    // ANSI code page, is kept for the tests.
    wide_ = std::wstring(wideParent) + L"\\" + name;
    if (!CreateDirectoryW(wide_.c_str(), nullptr)) Fail("cannot make a folder in " + parent);
    wchar_t shortPath[MAX_PATH];
    char ansi[MAX_PATH];
    BOOL lost = FALSE;
    // Wine may not find a folder made a moment ago when it looks for its
    // short name (error 2, seen about once in ten runs): it is asked
    // again until it does.
    DWORD length = 0;
    // The retries go on for up to 5 seconds at 10 ms each, and any other error ends them at once.
    const DWORD start = GetTickCount();
    do {
        length = GetShortPathNameW(wide_.c_str(), shortPath, MAX_PATH);
        if (length != 0 || GetLastError() != ERROR_FILE_NOT_FOUND) break;
        Sleep(10);
    } while (GetTickCount() - start < 5000);
    // With WC_NO_BEST_FIT_CHARS, a set lost flag means some character has no form on this code
    // page; a short name of MAX_PATH characters or more would not fit.
    if (length == 0 || length >= MAX_PATH ||
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortPath, -1, ansi, MAX_PATH, nullptr,
                            &lost) == 0 ||
        lost) {
        const DWORD error = GetLastError();
        char shown[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_UTF8, 0, shortPath, -1, shown, sizeof shown, nullptr, nullptr);
        Fail("no short name the ANSI code page can write in " + parent + " (" +
             std::to_string(length) + " characters: " + (length > 0 ? shown : "none") +
             ", error " + std::to_string(error) + ")");
    }
    // Kept in ANSI form, which the destructor also uses to remove the tree.
    short_ = ansi;
}

UnwritableNameFolder::~UnwritableNameFolder() { RemoveTree(short_); }

namespace {

// Runs /bin/chmod MODE on a Unix folder, through Wine's start of a Unix
// program (which gives no handle to wait on), and waits until a look into
// the folder answers as expected.
void ChangeMode(const std::string& folder, const std::string& unixFolder, const char* mode,
                DWORD expectedError) {
    std::string commandLine = "/bin/chmod " + std::string(mode) + " \"" + unixFolder + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA("Z:\\bin\\chmod", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        Fail("cannot start chmod for " + folder);
    }
    // The probe names a file that is never made: after chmod 000 the lookup is denied, and after
    // 755 the file is simply not found, so the expected error shows the mode has taken effect. The
    // wait is at most 500 tries of 20 ms.
    const std::string probe = folder + "\\kit-probe";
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
    // Wine's kernel32 export turns a Windows path into a Unix one; the string it returns is freed
    // with HeapFree.
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH];
    if (toUnix == nullptr || MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH) == 0) {
        Fail("no Unix name for " + folder);
    }
    char* unixName = toUnix(wide);
    if (unixName == nullptr) Fail("no Unix name for " + folder);
    unixFolder_ = unixName;
    HeapFree(GetProcessHeap(), 0, unixName);
    ChangeMode(folder_, unixFolder_, "000", ERROR_ACCESS_DENIED);
}

UnsearchableFolder::~UnsearchableFolder() {
    ChangeMode(folder_, unixFolder_, "755", ERROR_FILE_NOT_FOUND);
}

HeldFile::HeldFile(const std::string& path, DWORD access, DWORD share)
    : handle_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) Fail("cannot hold " + path);
}

HeldFile::~HeldFile() { CloseHandle(handle_); }

void CopyFolderInto(const std::string& from, const std::string& to) {
    // Copies overwrite existing files, and each subfolder is made before its contents are copied;
    // a source folder that cannot be listed fails the test.
    const bool read = ForEachEntry(from, [&](const std::string& name, bool isFolder) {
        if (isFolder) {
            MakeFolder(to + "\\" + name);
            CopyFolderInto(from + "\\" + name, to + "\\" + name);
        } else if (!CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE)) {
            Fail("cannot copy " + from + "\\" + name);
        }
    });
    if (!read) Fail("cannot read " + from);
}

