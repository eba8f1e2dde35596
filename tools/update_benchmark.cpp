// The update's speed against CopyFileA copying the same files into the same
// folder: the sample update (six files, about 9 MB) and a 1 GiB update
// (eight files of 128 MiB), each taken ROUNDS times by both ways in
// alternating rounds on a warm cache. The update is the engine's whole run
// (RunUpdate, from the update folder beside this program): the package
// list's SHA-256, the drafts, the checks, the journal and the renames.
//
//   update_benchmark.exe ROUNDS      (in a folder of its own; it makes and
//                                     removes installed\ and the update folder)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/setup_engine.h"
#include "engine/sha256.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

// One file of a run: the name shared by its installed copy and its replacement, and the
// replacement's size in bytes.
struct BenchFile {
    std::string name;
    uint32_t bytes;
};

std::string g_folder;

std::string Installed(const std::string& name) { return g_folder + "\\installed\\" + name; }
// The replacement sits in the folder named by g_profileFolder, the same name TimeUpdate gives the
// engine as its sourceFolder.
std::string Replacement(const std::string& name) {
    return g_folder + "\\" + g_profileFolder + "\\" + name;
}

// Fills one 1 MiB block from a seeded generator, then writes it again and again, with the last
// chunk cut short. For example, 1245184 bytes is one full block plus 196608 bytes. The same seed
// always gives the same content. Writing stops at the first short write, and false comes back if
// the open, any write or the close fails.
bool WriteFileOf(const std::string& path, uint32_t bytes, unsigned seed) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::vector<unsigned char> block(1 << 20);
    // The multiply spreads small seeds such as 1 to 8 apart, so that each replacement gets a
    // different block.
    uint32_t state = seed * 2654435761u + 1;
    for (unsigned char& byte : block) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a power-of-two linear congruential
        // generator repeat with short periods.
        byte = static_cast<unsigned char>(state >> 24);
    }
    bool written = true;
    // A size of zero writes nothing but still leaves an empty file.
    for (uint32_t left = bytes; left > 0 && written;) {
        const uint32_t chunk = std::min<uint32_t>(left, static_cast<uint32_t>(block.size()));
        written = fwrite(block.data(), 1, chunk, file) == chunk;
        left -= chunk;
    }
    return fclose(file) == 0 && written;
}

// The old installation: every file small, as before the update.
bool ResetInstallation(const std::vector<BenchFile>& files) {
    for (const BenchFile& file : files) {
        // The attributes are reset first so that a read-only flag on an installed copy cannot make
        // fopen refuse it; on the first round the file is absent, and that failure is ignored.
        SetFileAttributesA(Installed(file.name).c_str(), FILE_ATTRIBUTE_NORMAL);
        // Every installed file becomes 64 KiB written with seed 7, so it differs from every
        // replacement, which uses seeds 1 and up.
        if (!WriteFileOf(Installed(file.name), 65536, 7)) return false;
    }
    return true;
}

// Streams the file into Sha256 1 MiB at a time and returns the sum as two lowercase hex digits per
// byte. A file that cannot be opened yields the sum of no input.
std::string HexDigest(const std::string& path) {
    Sha256 digest;
    FILE* file = fopen(path.c_str(), "rb");
    std::vector<char> block(1 << 20);
    size_t n;
    while (file != nullptr && (n = fread(block.data(), 1, block.size(), file)) > 0) digest.Add(block.data(), n);
    if (file != nullptr) fclose(file);
    unsigned char sum[kSha256Bytes];
    digest.Finish(sum);
    std::string hex;
    char pair[3];
    for (unsigned char byte : sum) {
        snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Only differences between two calls are used, so the counter's starting point does not matter.
double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Takes its own copy to sort. For an even count it averages the two middle values, so {3,1,4,2}
// gives (2+3)/2 = 2.5. It is never called empty, because main accepts only a rounds count of at
// least 1.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double TimeCopyFileA(const std::vector<BenchFile>& files) {
    const double start = Now();
    for (const BenchFile& file : files) {
        // FALSE lets the copy overwrite the installed file; any failure ends the program with code
        // 1.
        if (!CopyFileA(Replacement(file.name).c_str(), Installed(file.name).c_str(), FALSE)) {
            fprintf(stderr, "CopyFileA failed for %s\n", file.name.c_str());
            exit(1);
        }
    }
    return Now() - start;
}

// CopyFileA, then each copy flushed to the disk, as the update does with
// its new copies before it swaps them in.
double TimeCopyFileAFlushed(const std::vector<BenchFile>& files) {
    const double start = Now();
    // The time this call returns is discarded; the outer start covers both the copies and the
    // flushes.
    TimeCopyFileA(files);
    for (const BenchFile& file : files) {
        // Each copy is reopened for writing with no sharing so that its buffers can be flushed to
        // disk.
        HANDLE copy = CreateFileA(Installed(file.name).c_str(), GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (copy == INVALID_HANDLE_VALUE || !FlushFileBuffers(copy)) {
            fprintf(stderr, "cannot flush %s\n", file.name.c_str());
            exit(1);
        }
        CloseHandle(copy);
    }
    return Now() - start;
}

double TimeUpdate(const std::vector<BenchFile>& files, const std::string& packageList) {
    SetupEngine engine;
    std::vector<const char*> names;
    // The engine's lists end in nullptr; every file goes in the install list and the update list
    // stays empty.
    for (const BenchFile& file : files) names.push_back(file.name.c_str());
    names.push_back(nullptr);
    const char* none[] = {nullptr};
    engine.installFiles = engine.CopyList(engine.installFiles, names.data());
    engine.updateFiles = engine.CopyList(engine.updateFiles, none);
    strcpy(engine.sourceFolder, g_profileFolder);
    strcpy(engine.installDir, (g_folder + "\\installed").c_str());
    // Passing an empty string gives the run without a package list.
    engine.packageList.Parse(packageList.data(), packageList.size());
    MessageBoxCatcher boxes;
    const double start = Now();
    engine.RunUpdate();
    const double seconds = Now() - start;
    // The run counts as finished only if exactly one message box was caught and its caption
    // matches the literal.
    if (boxes.Boxes().size() != 1 || boxes.Boxes()[0].caption != "終了") {
        fprintf(stderr, "the update did not complete\n");
        exit(1);
    }
    return seconds;
}

void Measure(const char* what, const std::vector<BenchFile>& files, int rounds) {
    CreateDirectoryA((g_folder + "\\installed").c_str(), nullptr);
    // Both folders may already exist; a failure to create them shows up later as a failed write or
    // copy.
    CreateDirectoryA((g_folder + "\\" + g_profileFolder).c_str(), nullptr);
    uint64_t total = 0;
    std::string packageList;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!WriteFileOf(Replacement(files[i].name), files[i].bytes, static_cast<unsigned>(i + 1))) {
            fprintf(stderr, "cannot write %s\n", files[i].name.c_str());
            exit(1);
        }
        total += files[i].bytes;
        // Each line reads as the hex sum, the size and then the name, for example "<hex> 524288
        // name".
        packageList += HexDigest(Replacement(files[i].name)) + " " + std::to_string(files[i].bytes) +
                       " " + files[i].name + "\n";
    }
    std::vector<double> copyTimes, flushedTimes, updateTimes, unlistedTimes;
    // Each round runs the four ways in a fixed order, each after a reset, so that all four meet a
    // similar warm cache.
    for (int round = 0; round < rounds; ++round) {
        ResetInstallation(files);
        copyTimes.push_back(TimeCopyFileA(files));
        ResetInstallation(files);
        flushedTimes.push_back(TimeCopyFileAFlushed(files));
        ResetInstallation(files);
        updateTimes.push_back(TimeUpdate(files, packageList));
        ResetInstallation(files);
        unlistedTimes.push_back(TimeUpdate(files, ""));
    }
    const double copy = Median(copyTimes), flushed = Median(flushedTimes);
    const double update = Median(updateTimes);
    // MB here means 1e6 bytes, so 1 GiB prints as 1073.7 MB.
    const double megabytes = static_cast<double>(total) / 1e6;
    printf("%s: %zu files, %.1f MB, medians of %d alternating rounds\n", what, files.size(), megabytes,
           rounds);
    printf("  CopyFileA            %8.3f s  %8.1f MB/s\n", copy, megabytes / copy);
    printf("  CopyFileA, flushed   %8.3f s  %8.1f MB/s\n", flushed, megabytes / flushed);
    printf("  the update           %8.3f s  %8.1f MB/s  (%.2fx CopyFileA, %.2fx flushed; target 1.25x)\n",
           update, megabytes / update, update / copy, update / flushed);
    const double unlisted = Median(unlistedTimes);
    printf("  without a list       %8.3f s  %8.1f MB/s  (%.2fx CopyFileA; no SHA-256, as a build without one)\n",
           unlisted, megabytes / unlisted, unlisted / copy);
    for (const BenchFile& file : files) {
        DeleteFileA(Installed(file.name).c_str());
        DeleteFileA(Replacement(file.name).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so that case also prints the usage and exits
    // with code 2.
    const int rounds = argc == 2 ? atoi(argv[1]) : 0;
    if (rounds <= 0) {
        fprintf(stderr, "usage: update_benchmark.exe ROUNDS\n");
        return 2;
    }
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    *strrchr(path, '\\') = '\0';
    g_folder = path;
    // Slot 0 becomes the title's executable, so it is the first file of both sets.
    g_installList[0] = g_profileExecutable;
    // The sample update's sizes (scripts/lib/sample-title.sh).
    const uint32_t sampleBytes[] = {1245184, 3407872, 2162688, 1310720, 524288, 131072};
    std::vector<BenchFile> sample, big;
    for (int i = 0; i < 6; ++i) sample.push_back({g_installList[i], sampleBytes[i]});
    // 128u << 20 is 134217728 bytes, and eight of them make 1073741824 bytes, which is 1 GiB.
    for (int i = 0; i < 8; ++i) big.push_back({g_installList[i], 128u << 20});
    Measure("sample update", sample, rounds);
    Measure("1 GiB update", big, rounds);
    // RemoveDirectoryA removes only empty folders, so any file left behind keeps its folder in
    // place.
    RemoveDirectoryA((g_folder + "\\installed").c_str());
    RemoveDirectoryA((g_folder + "\\" + g_profileFolder).c_str());
    return 0;
}
