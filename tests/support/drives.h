// Drives for the tests: the prefix's emulated drive letters made a CD-ROM
// (or another kind) holding a labelled disc, and the small drive k: filled
// up. Each puts the drive back as it was.
#ifndef TESTS_SUPPORT_DRIVES_H
#define TESTS_SUPPORT_DRIVES_H

#include <windows.h>

#include <cstdint>
#include <string>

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

#endif
