// Files and folders for the tests inside the private Wine prefix: scratch
// folders, files of given sizes, bytes and times, whole folders read for a
// before-and-after comparison, and folders and files in awkward states
// (a name the code page cannot write, a folder that may not be searched, a
// file held open). Everything here restores what it changed.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
// Every file and folder below from, copied into to (which exists).
void CopyFolderInto(const std::string& from, const std::string& to);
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

#endif
