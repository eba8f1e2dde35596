/*
 * Sets up test drives in a Wine prefix. EmulatedDrive empties one of the prefix's drive letters,
 * writes its label file and redefines the letter's kind through the mount manager; its destructor
 * empties it again and restores the kind listed in KIT_DRIVES. FilledSmallDrive writes one filler
 * file on k: until free room drops to a limit, and deletes it on destruction.
 */
#include "tests/support/drives.h"

#include <winioctl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/setup_failure.h"

// An unmounted k: reports the big disk's total, so a total under 64 MiB shows the small file
// system is really there; a failed query also gives false.
bool FilledSmallDrive::Available() {
    // Without the mount, k: leads to an empty folder on the big disk.
    ULARGE_INTEGER available, total, totalFree;
    return GetDiskFreeSpaceExA(kSmallDriveRoot, &available, &total, &totalFree) &&
           total.QuadPart < (64ull << 20);
}

bool FilledSmallDrive::Promised() {
    const char* mounted = getenv("KIT_SMALL_DRIVE_MOUNTED");
    return mounted != nullptr && strcmp(mounted, "1") == 0;
}

// Counts all free bytes of k:, not only those this user may take, and gives 0 when the query
// fails.
uint64_t FilledSmallDrive::FreeBytes() {
    ULARGE_INTEGER available, total, totalFree;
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
    // Each pass writes at most the excess over leaveFreeBytes; a refused or short write halves the
    // block, and a block under 512 bytes ends the loop. Example: with 3 MiB free and
    // leaveFreeBytes at 1 MiB, it writes two 1 MiB blocks and then stops at the limit.
    for (DWORD size = sizeof block; size >= 512;) {
        uint64_t free = FreeBytes();
        if (free <= leaveFreeBytes) break;
        DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(size, free - leaveFreeBytes));
        DWORD written = 0;
        if (!WriteFile(file, block, chunk, &written, nullptr) || written < chunk) size /= 2;
    }
    CloseHandle(file);
}

FilledSmallDrive::~FilledSmallDrive() { DeleteFileA(filler_.c_str()); }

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
    // Offsets are counted in bytes from the start of the request; DefineDrive sets only the mount
    // point's and leaves the others zero.
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// A Unix-style path such as <KIT_MEDIA_DIR>/e, the folder the drive letter is defined to show.
std::string MediaFolder(char letter) {
    const char* media = getenv("KIT_MEDIA_DIR");
    if (media == nullptr) Fail("KIT_MEDIA_DIR is not set; run through scripts/wine-run.sh");
    return std::string(media) + "/" + letter;
}

// KIT_DRIVES holds space-separated letter:kind entries; the first entry whose first character is
// the letter decides, and any kind not named here counts as DRIVE_FIXED.
UINT UsualKind(char letter) {
    const char* drives = getenv("KIT_DRIVES");  // "d:cdrom e:cdrom ..."
    if (drives == nullptr) Fail("KIT_DRIVES is not set");
    std::istringstream list(drives);
    std::string entry;
    while (list >> entry) {
        if (entry[0] != letter) continue;
        std::string kind = entry.substr(2);
        if (kind == "cdrom") return DRIVE_CDROM;
        if (kind == "floppy") return DRIVE_REMOVABLE;
        if (kind == "network") return DRIVE_REMOTE;
        if (kind == "ramdisk") return DRIVE_RAMDISK;
        return DRIVE_FIXED;
    }
    Fail(std::string("drive ") + letter + ": is not one of the emulated drives");
    return DRIVE_UNKNOWN;
}

void DefineDrive(char letter, UINT kind) {
    std::string mountPoint = MediaFolder(letter);
    // The request is the record followed by the mount point's bytes and a zero byte; because the
    // buffer is zero-filled, every record field not set below stays 0.
    std::vector<char> request(sizeof(MountManagerUnixDrive) + mountPoint.size() + 1, 0);
    auto* drive = reinterpret_cast<MountManagerUnixDrive*>(request.data());
    drive->size = static_cast<ULONG>(request.size());
    drive->type = kind;
    drive->letter = static_cast<WCHAR>(letter);
    drive->mountPointOffset = sizeof(MountManagerUnixDrive);
    memcpy(request.data() + sizeof(MountManagerUnixDrive), mountPoint.c_str(), mountPoint.size());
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

void EmptyDrive(char letter) { RemoveContents(std::string(1, letter) + ":"); }

// Turns code-page bytes into UTF-8 by way of UTF-16, each step first asking for the length and
// then converting; an empty input comes back as it is.
std::string Utf8FromAnsi(const std::string& ansi) {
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
    // Called only for its check; its result is not used.
    UsualKind(letter);  // refuses letters the prefix does not emulate
    // Emptying comes before the label is written, since it would delete the label file.
    EmptyDrive(letter);
    if (!label.empty()) {
        // Wine reads the label file as UTF-8; the label comes as code page
        // 932 bytes, as the programs see it.
        std::ofstream out(Root() + ".windows-label", std::ios::binary | std::ios::trunc);
        out << Utf8FromAnsi(label) << "\n";
    }
    DefineDrive(letter, kind);
}

EmulatedDrive::~EmulatedDrive() {
    EmptyDrive(letter_);
    // The letter goes back to the kind KIT_DRIVES lists for it, whatever kind the constructor gave
    // it.
    DefineDrive(letter_, UsualKind(letter_));
}

std::string EmulatedDrive::Root() const { return std::string(1, letter_) + ":\\"; }

// Makes every folder on the way before the file: for a\b\c.bin it makes e:\a and e:\a\b, then a
// c.bin of the given size.
void EmulatedDrive::AddFile(const std::string& relativePath, size_t bytes) {
    std::string path = Root();
    size_t start = 0;
    for (size_t slash; (slash = relativePath.find('\\', start)) != std::string::npos;
         start = slash + 1) {
        MakeFolder(path + relativePath.substr(0, slash));
    }
    MakeFile(path + relativePath, bytes);
}

void EmulatedDrive::AddTree(const std::string& folder) {
    std::string root = Root();
    // CopyFolderInto joins paths with its own backslash, so the root loses its trailing one.
    root.pop_back();  // "e:"
    CopyFolderInto(folder, root);
}

// Makes an empty file, with any folders on the way, then moves its end to the given size without
// writing data.
void EmulatedDrive::AddSparseFile(const std::string& relativePath, int64_t bytes) {
    AddFile(relativePath, 0);
    HANDLE file = CreateFileA((Root() + relativePath).c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot open " + relativePath);
    LARGE_INTEGER end;
    end.QuadPart = bytes;
    BOOL ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!ok) Fail("cannot size " + relativePath);
}
