#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/file_copy.h"
#include "engine/setup_engine.h"
#include "tests/support/drives.h"
#include "tests/support/files.h"
#include "tests/support/seams.h"

// A failed check names the outcome.
void PrintTo(CopyOutcome outcome, std::ostream* out) {
    *out << (outcome == CopyOutcome::kCopied   ? "copied"
             : outcome == CopyOutcome::kFailed ? "failed"
                                               : "aborted");
}

namespace {

// Stream seam: records every block read and write, and lets a test act on
// the n-th read or spoil writes.
struct StreamSpy {
    std::vector<size_t> reads, writes;
    SetupEngine* engine = nullptr;
    size_t abortOnRead = 0;              // 1-based read that requests an abort first
    std::map<size_t, size_t> lostBytes;  // 1-based write -> bytes that never arrive
    bool lossReported = true;            // false: the write says it took everything
    std::string destination;
};
StreamSpy g_spy;

size_t SpyRead(void* buffer, size_t bytes, FILE* stream) {
    if (g_spy.reads.size() + 1 == g_spy.abortOnRead) g_spy.engine->cancelState = kCancelRequested;
    size_t n = StandardCopyStreamOps().read(buffer, bytes, stream);
    g_spy.reads.push_back(n);
    return n;
}

size_t SpyWrite(const void* buffer, size_t bytes, FILE* stream) {
    g_spy.writes.push_back(bytes);
    auto lost = g_spy.lostBytes.find(g_spy.writes.size());
    size_t kept = lost == g_spy.lostBytes.end() ? bytes : bytes - std::min(bytes, lost->second);
    size_t written = StandardCopyStreamOps().write(buffer, kept, stream);
    return g_spy.lossReported ? written : bytes;
}

// A read that fails part-way: the second block comes back short and the
// stream is not at its end, as on a scratched disc or a dropped network.
size_t ReadFailingAtTheSecondBlock(void* buffer, size_t bytes, FILE* stream) {
    size_t n = StandardCopyStreamOps().read(buffer, bytes, stream);
    g_spy.reads.push_back(n);
    return g_spy.reads.size() == 2 ? n / 3 : n;
}

class FileCopyTest : public ::testing::Test {
protected:
    SeamGuard seams_;
    ScratchDir dir_;
    SetupEngine engine_;
    std::string source_ = dir_ / "source.pac";
    std::string destination_ = dir_ / "destination.pac";

    void SetUp() override {
        g_spy = StreamSpy();
        g_spy.engine = &engine_;
        g_copyStreamOps = {SpyRead, SpyWrite, StandardCopyStreamOps().copyWhole};
    }

    CopyOutcome Copy() { return engine_.CopyFileChecked(destination_.c_str(), source_.c_str()); }
    bool SameContent() { return ReadBytes(source_) == ReadBytes(destination_); }
};

}  // namespace

TEST_F(FileCopyTest, CopiesInChunksAndCountsTheBytes) {
    struct Case { size_t bytes; std::vector<size_t> reads; };
    const Case cases[] = {
        {0, {0}},
        {100, {100}},
        {65536, {65536, 0}},
        {200000, {65536, 65536, 65536, 3392}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        MakeFile(source_, c.bytes);
        MakeFile(destination_, 300000, 9);  // an old, longer copy is truncated
        g_spy.reads.clear();
        g_spy.writes.clear();
        engine_.bytesCopied = 1000;
        EXPECT_EQ(Copy(), CopyOutcome::kCopied);
        EXPECT_EQ(g_spy.reads, c.reads);
        EXPECT_EQ(g_spy.writes, c.reads);  // each read is written as it came
        EXPECT_EQ(engine_.bytesCopied.load(), 1000u + c.bytes);
        EXPECT_EQ(FileBytes(destination_), static_cast<int64_t>(c.bytes));
        EXPECT_TRUE(SameContent());
        EXPECT_EQ(engine_.srcStream, nullptr);
        EXPECT_EQ(engine_.dstStream, nullptr);
    }
}

TEST_F(FileCopyTest, AbortRequestedBeforeTheCopyLeavesTheDestinationAsItWas) {
    MakeFile(source_, 200000);
    MakeFile(destination_, 5000, 3);
    const std::vector<char> earlier = ReadBytes(destination_);
    engine_.cancelState = kCancelRequested;
    EXPECT_EQ(Copy(), CopyOutcome::kAborted);
    EXPECT_TRUE(g_spy.reads.empty());
    EXPECT_EQ(ReadBytes(destination_), earlier);
    EXPECT_EQ(engine_.cancelState.load(), kCancelSeenByCopy);
    EXPECT_EQ(engine_.bytesCopied.load(), 0u);
}

TEST_F(FileCopyTest, AbortDuringTheSecondChunkStopsAfterIt) {
    MakeFile(source_, 200000);
    g_spy.abortOnRead = 2;
    EXPECT_EQ(Copy(), CopyOutcome::kAborted);
    EXPECT_EQ(g_spy.reads, (std::vector<size_t>{65536, 65536}));
    EXPECT_EQ(FileBytes(destination_), 131072);  // no size check after an abort
    EXPECT_EQ(engine_.cancelState.load(), kCancelSeenByCopy);
    EXPECT_EQ(engine_.bytesCopied.load(), 131072u);
}

TEST_F(FileCopyTest, AnAbortAlreadySeenSkipsTheSizeCheck) {
    for (int32_t state : {kCancelSeenByCopy, kCancelSeenByThread}) {
        SCOPED_TRACE(state);
        MakeFile(source_, 200000);
        g_spy.writes.clear();
        // 131,072 bytes lost unseen, well past the tolerance.
        g_spy.lostBytes = {{1, 65536}, {2, 65536}};
        g_spy.lossReported = false;
        engine_.cancelState = state;
        EXPECT_EQ(Copy(), CopyOutcome::kAborted);
        EXPECT_EQ(FileBytes(destination_), 200000 - 131072);  // not repaired
        EXPECT_EQ(engine_.cancelState.load(), state);
    }
}

TEST_F(FileCopyTest, ACopyTooShortIsRepairedWithTheWholeFileCopy) {
    MakeFile(source_, 200000);
    // 70,000 bytes go missing: all of the second write, 4,464 of the third.
    g_copyStreamOps.write = [](const void* buffer, size_t bytes, FILE* stream) -> size_t {
        g_spy.writes.push_back(bytes);
        size_t index = g_spy.writes.size();
        if (index == 2) return 0;
        if (index == 3) return StandardCopyStreamOps().write(buffer, bytes - 4464, stream);
        return StandardCopyStreamOps().write(buffer, bytes, stream);
    };
    engine_.bytesCopied = 500;
    EXPECT_EQ(Copy(), CopyOutcome::kCopied);
    EXPECT_TRUE(SameContent());
    EXPECT_EQ(engine_.bytesCopied.load(), 500u + 200000u);
}

// Writes that all say they succeeded: only the size check can tell, and it
// allows 64 KiB either way.
TEST_F(FileCopyTest, TheSizeCheckAllowsSixtyFourKibWhenEveryWriteSucceeded) {
    struct Case { std::map<size_t, size_t> lost; int64_t result; };
    const Case cases[] = {
        {{{2, 65536}}, 200000 - 65536},   // exactly 64 KiB short passes
        {{{2, 65536}, {3, 1}}, 200000},   // one byte more: the whole-file copy repairs it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        MakeFile(source_, 200000);
        g_spy.writes.clear();
        g_spy.lostBytes = c.lost;
        g_spy.lossReported = false;
        EXPECT_EQ(Copy(), CopyOutcome::kCopied);
        EXPECT_EQ(FileBytes(destination_), c.result);
    }
}

// Writes that fail (a full drive) or reads that end early (unreadable media)
// leave a copy that may be short by less than the tolerance; it is never
// taken as whole. The whole-file copy repairs it when it can, and otherwise
// the copy fails.
TEST_F(FileCopyTest, FailedWritesAndReadsAreNeverTakenForACompleteCopy) {
    using WholeCopy = BOOL (*)(const wchar_t*, const wchar_t*);
    const WholeCopy works = StandardCopyStreamOps().copyWhole;
    const WholeCopy fails = [](const wchar_t*, const wchar_t*) -> BOOL { return FALSE; };
    // Says it copied the file and left it as it was.
    const WholeCopy claims = [](const wchar_t*, const wchar_t*) -> BOOL { return TRUE; };
    struct Case {
        const char* what;
        size_t bytes;
        size_t (*read)(void*, size_t, FILE*);
        size_t failWrite;  // 1-based write that stops short, 0 for none
        WholeCopy copyWhole;
        CopyOutcome result;
    };
    const Case cases[] = {
        {"last block lost, repaired", 100000, SpyRead, 2, works, CopyOutcome::kCopied},
        {"last block lost, not repairable", 100000, SpyRead, 2, fails, CopyOutcome::kFailed},
        {"last block lost, the whole-file copy only says it repaired it", 100000, SpyRead, 2,
         claims, CopyOutcome::kFailed},
        {"first block lost, small file", 40000, SpyRead, 1, fails, CopyOutcome::kFailed},
        {"read error part-way, repaired", 200000, ReadFailingAtTheSecondBlock, 0, works,
         CopyOutcome::kCopied},
        {"read error part-way, unreadable to the end", 200000, ReadFailingAtTheSecondBlock, 0, fails,
         CopyOutcome::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile(source_, c.bytes);
        MakeFile(destination_, 10, 7);
        g_spy = StreamSpy();
        g_spy.engine = &engine_;
        if (c.failWrite != 0) g_spy.lostBytes = {{c.failWrite, 1}};
        g_copyStreamOps = {c.read, SpyWrite, c.copyWhole};
        engine_.bytesCopied = 40;
        EXPECT_EQ(Copy(), c.result);
        if (c.result == CopyOutcome::kCopied) {
            EXPECT_TRUE(SameContent());
        } else {
            EXPECT_LT(FileBytes(destination_), static_cast<int64_t>(c.bytes));
        }
        // The file counts once, with the source's size, whatever the
        // blocks had added before they failed.
        EXPECT_EQ(engine_.bytesCopied.load(), 40u + c.bytes);
    }
}

// On a nearly full drive the last bytes wait in the stream's buffer and are
// lost when it is closed: every write said it succeeded, and the sizes are
// within the tolerance, but the copy is not whole.
TEST_F(FileCopyTest, BytesLostWhenTheDestinationIsClosedAreNoCompleteCopy) {
    NEED_SMALL_DRIVE();
    g_copyStreamOps = StandardCopyStreamOps();
    MakeFile(source_, 65536 + 100);
    const std::string destination = std::string(kSmallDriveRoot) + "kit-copy-test.pac";
    {
        // Room for the first 64 KiB, written while the copy runs, and not
        // for the 100 bytes the close writes.
        FilledSmallDrive full(65536);
        EXPECT_EQ(engine_.CopyFileChecked(destination.c_str(), source_.c_str()), CopyOutcome::kFailed);
        EXPECT_LT(FileBytes(destination), static_cast<int64_t>(65536 + 100));
    }
    DeleteFileA(destination.c_str());
}

TEST_F(FileCopyTest, StillWrongAfterTheFallbackIsAFailure) {
    MakeFile(source_, 200000);
    // Nothing reaches the destination, and another program marks it
    // read-only while the stream still has it open, so the whole-file copy
    // cannot replace it either.
    g_spy.destination = destination_;
    g_copyStreamOps.write = [](const void*, size_t, FILE*) -> size_t {
        SetFileAttributesA(g_spy.destination.c_str(), FILE_ATTRIBUTE_READONLY);
        return 0;
    };
    EXPECT_EQ(Copy(), CopyOutcome::kFailed);
    EXPECT_EQ(FileBytes(destination_), 0);
    SetFileAttributesA(destination_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileCopyTest, MissingSourceTouchesNothing) {
    MakeFile(destination_, 1234, 5);
    auto before = ReadBytes(destination_);
    engine_.bytesCopied = 77;
    EXPECT_EQ(Copy(), CopyOutcome::kFailed);
    EXPECT_EQ(ReadBytes(destination_), before);
    EXPECT_EQ(engine_.bytesCopied.load(), 77u);
    EXPECT_EQ(engine_.srcStream, nullptr);
}

TEST_F(FileCopyTest, UnwritableDestinationFailsAndClosesTheSource) {
    MakeFile(source_, 1000);
    MakeFile(destination_, 10, 4);
    SetFileAttributesA(destination_.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string missingFolder = dir_ / "no-such-folder\\file.pac";
    for (const std::string& target : {destination_, missingFolder}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(engine_.CopyFileChecked(target.c_str(), source_.c_str()), CopyOutcome::kFailed);
        EXPECT_EQ(engine_.srcStream, nullptr);
        // Closed: the source can be opened again with no sharing at all.
        HANDLE alone = CreateFileA(source_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
        EXPECT_NE(alone, INVALID_HANDLE_VALUE);
        CloseHandle(alone);
    }
    EXPECT_EQ(FileBytes(destination_), 10);
    SetFileAttributesA(destination_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileCopyTest, AFileCopiedOntoItselfIsLeftAsItIs) {
    MakeFile(source_, 200000, 3);
    const std::vector<char> before = ReadBytes(source_);
    char shortName[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameA(source_.c_str(), shortName, sizeof shortName), 0u);
    std::string upper = source_;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const std::string folder = dir_.Path();
    const std::string spellings[] = {
        source_, upper, shortName,
        folder + "\\..\\" + folder.substr(folder.rfind('\\') + 1) + "\\source.pac",
    };
    for (const std::string& destination : spellings) {
        SCOPED_TRACE(destination);
        engine_.bytesCopied = 5;
        EXPECT_EQ(engine_.CopyFileChecked(destination.c_str(), source_.c_str()), CopyOutcome::kCopied);
        EXPECT_EQ(ReadBytes(source_), before);
        EXPECT_EQ(engine_.bytesCopied.load(), 5u + 200000u);  // counted as copied
    }
}

TEST(FileIsAbsent, OnlyWhatIsNotThereIsAbsent) {
    ScratchDir dir;
    MakeFile(dir / "there.pac", 10);
    struct Case { std::string path; bool absent; };
    const Case cases[] = {
        {dir / "there.pac", false},
        {dir.Path(), false},
        {dir / "missing.pac", true},
        {dir / "missing\\there.pac", true},
        // "?" stands where a letter could not be written: the file may be
        // there under its real name.
        {dir / "th?re.pac", false},
        // A folder that may not be searched: what is in it cannot be told.
        {dir / "closed\\there.pac", false},
    };
    MakeFolder(dir / "closed");
    MakeFile(dir / "closed\\there.pac", 10);
    UnsearchableFolder closed(dir / "closed");
    for (const Case& c : cases) EXPECT_EQ(FileIsAbsent(c.path.c_str()), c.absent) << c.path;
}

TEST(FileSize, GivesTheLowSizeWhoeverHoldsTheFile) {
    ScratchDir dir;
    SetupEngine engine;
    MakeFile(dir / "a", 12345);
    EXPECT_EQ(engine.FileSize((dir / "a").c_str()), 12345u);
    EXPECT_EQ(engine.FileSize((dir / "missing").c_str()), 0u);
    // Another holder, even one that shares nothing, does not hide the size.
    for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
        HANDLE holder = CreateFileA((dir / "a").c_str(), GENERIC_READ, share, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_EQ(engine.FileSize((dir / "a").c_str()), 12345u) << share;
        CloseHandle(holder);
    }
}

namespace {

class SelectedBytesTest : public ::testing::Test {
protected:
    ScratchDir dir_;
    SetupEngine engine_;
    std::vector<std::string> names_;

    // Install list of 24 names f00..f23 whose files in the source folder
    // have size 1000 + position.
    void SetUp() override {
        std::vector<const char*> list;
        for (int k = 0; k < 24; ++k) {
            char name[8];
            sprintf(name, "f%02d", k);
            names_.push_back(name);
        }
        for (auto& name : names_) list.push_back(name.c_str());
        list.push_back(nullptr);
        engine_.installFiles = engine_.CopyList(engine_.installFiles, list.data());
        strcpy(engine_.sourceDir, dir_.Path().c_str());
        for (int k = 0; k < 24; ++k) MakeFile(dir_ / names_[k], 1000 + k);
    }
    static uint32_t Sum(int from, int to) {
        uint32_t total = 0;
        for (int k = from; k < to; ++k) total += 1000 + k;
        return total;
    }
};

}  // namespace

TEST_F(SelectedBytesTest, SumsTheSelectedFilesOfTheRange) {
    engine_.SetCopyRange(1, 0, 11);
    EXPECT_EQ(engine_.SelectedBytes(), Sum(0, 11));
    DeleteFileA((dir_ / "f04").c_str());  // a missing file adds 0
    engine_.selected[2] = 0;              // a gap in the selection
    EXPECT_EQ(engine_.SelectedBytes(), Sum(0, 11) - 1004 - 1002);
    engine_.SetCopyRange(0, 0, 0);
    EXPECT_EQ(engine_.SelectedBytes(), 0u);
}

TEST_F(SelectedBytesTest, EntriesFromTwentyOnAreAlwaysSelected) {
    for (auto& entry : engine_.selected) entry = 0;
    engine_.SetCopyRange(2, 0, 9999);
    EXPECT_EQ(engine_.SelectedBytes(), Sum(20, 24));
}

TEST_F(SelectedBytesTest, APathThatDoesNotFitAddsNothing) {
    std::string deep(250, 'd');
    strcpy(engine_.sourceDir, deep.c_str());
    engine_.SetCopyRange(2, 0, 9999);
    EXPECT_EQ(engine_.SelectedBytes(), 0u);
}
