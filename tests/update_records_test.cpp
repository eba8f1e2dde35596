// The update's records that need no window: the SHA-256 the package is
// checked with, the package list a release carries, and the journal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/package_list.h"
#include "engine/sha256.h"
#include "engine/update_journal.h"

namespace {

// Each byte becomes two lowercase hex digits, high nibble first, so the result has twice count
// characters: 0xAB gives 0xAB >> 4 = 10 → 'a', then 0xAB & 15 = 11 → 'b', so "ab".
std::string Hex(const unsigned char* bytes, size_t count) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 15];
    }
    return hex;
}

// The digest of text fed in pieces of the given size.
std::string DigestInPieces(const std::string& text, size_t piece) {
    Sha256 digest;
    // The last Add takes only what is left: with 10 bytes and pieces of 7, Add gets 7 bytes, then
    // min(7, 3) = 3 bytes. An empty text makes no Add at all, so Finish alone must give the
    // empty-input digest.
    for (size_t at = 0; at < text.size(); at += piece) {
        digest.Add(text.data() + at, std::min(piece, text.size() - at));
    }
    unsigned char sum[kSha256Bytes];
    digest.Finish(sum);
    return Hex(sum, sizeof sum);
}

}  // namespace

// Every expected digest is checked for every piece size and in both processing modes, so a bug at
// a block boundary or in one mode shows up as its own traced failure.
TEST(Sha256, GivesTheStandardsDigestsHoweverTheBytesArrive) {
    struct Case {
        int line;
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {__LINE__, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {__LINE__, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {__LINE__, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {__LINE__, std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Through the processor's SHA instructions where it has them, and
    // through the portable rounds.
    for (bool instructions : {true, false}) {
        g_sha256UseProcessorInstructions = instructions;
        for (const Case& c : cases) {
            // Piece sizes of 1 and 7 split SHA-256's 64-byte blocks unevenly, 64 matches one
            // block, and 65536 hands over many blocks in a single Add.
            for (size_t piece : {size_t(1), size_t(7), size_t(64), size_t(65536)}) {
                ::testing::ScopedTrace trace(__FILE__, c.line,
                                             "pieces of " + std::to_string(piece) +
                                                 (instructions ? "" : ", portable rounds"));
                EXPECT_EQ(DigestInPieces(c.text, piece), c.digest);
            }
        }
    }
    // EXPECT failures do not return early, so this line always runs and leaves the default mode
    // for later tests.
    g_sha256UseProcessorInstructions = true;
}

TEST(PackageList, ReadsOnlyAWholeWellFormedList) {
    // 64 'a' digits parse to 32 bytes of 0xaa. The second line uses uppercase 'F', a size of 0 and
    // a plain LF after the first line's CRLF, so all of these are accepted.
    const std::string digest(64, 'a');
    const std::string good = digest + " 150000 pict.pac\r\n" + std::string(64, 'F') +
                             " 0 movie/movie01.mpg\n";
    PackageList list;
    ASSERT_TRUE(list.Parse(good.data(), good.size()));
    ASSERT_EQ(list.count, 2u);
    const PackageEntry* pict = list.Find("pict.pac");
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->bytes, 150000u);
    EXPECT_EQ(pict->sha256[0], 0xaa);
    ASSERT_NE(list.Find("movie/movie01.mpg"), nullptr);
    EXPECT_EQ(list.Find("movie/movie01.mpg")->sha256[31], 0xff);
    // Lookup is case-sensitive: a name matches only as written in the list.
    EXPECT_EQ(list.Find("PICT.PAC"), nullptr);  // names as the lists spell them

    struct Case {
        int line;
        std::string text;
    };
    const Case bad[] = {
        {__LINE__, ""},
        {__LINE__, digest.substr(1) + " 1 a.pac\n"},       // a digit short
        {__LINE__, std::string(63, 'a') + "g 1 a.pac\n"},  // not hexadecimal
        {__LINE__, digest + " 1a a.pac\n"},
        {__LINE__, digest + "  1 a.pac\n"},
        {__LINE__, digest + " 1 \n"},  // no name
        {__LINE__, digest + " 99999999999999999999 a.pac\n"},
        {__LINE__, digest + " 1 " + std::string(128, 'n') + "\n"},  // past a list slot
        {__LINE__, digest + " 1 a.pac\n" + digest + " 2 a.pac\n"},  // twice
        {__LINE__, digest + " 1 a.pac\n\n"},                          // an empty line
        {__LINE__, digest + " 1 a" + std::string(1, '\0') + "b.pac\n"},
    };
    // Besides returning false, a refused parse must leave the list empty, keeping no entries from
    // lines before the bad one.
    for (const Case& c : bad) {
        ::testing::ScopedTrace trace(__FILE__, c.line, "refused");
        PackageList refused;
        EXPECT_FALSE(refused.Parse(c.text.data(), c.text.size()));
        EXPECT_TRUE(refused.Empty());
    }
}

TEST(UpdateJournal, ReadsBackWhatItWroteAndNothingCutShort) {
    UpdateJournal written;
    // Only two entries are added successfully. The third Add, with a 128-character name, must fail
    // and add nothing, which the count of 2 read back confirms.
    written.Reserve(2);
    ASSERT_TRUE(written.Add("pict.pac", true));
    ASSERT_TRUE(written.Add("movie/\x95\x5c\x8e\x86.mpg", false));  // 表紙: a 0x5C trail byte
    EXPECT_FALSE(written.Add(std::string(128, 'n').c_str(), true));
    written.phase = UpdatePhase::kSwapping;
    size_t bytes = 0;
    // Format returns a buffer the caller frees with free, and sets bytes to its length, so the
    // text is copied into whole before the free.
    char* text = written.Format(&bytes);
    const std::string whole(text, bytes);
    free(text);

    UpdateJournal read;
    ASSERT_TRUE(read.Parse(whole.data(), whole.size()));
    EXPECT_EQ(read.phase, UpdatePhase::kSwapping);
    ASSERT_EQ(read.count, 2u);
    EXPECT_STREQ(read.entries[0].name, "pict.pac");
    EXPECT_TRUE(read.entries[0].hadOld);
    EXPECT_STREQ(read.entries[1].name, "movie/\x95\x5c\x8e\x86.mpg");
    EXPECT_FALSE(read.entries[1].hadOld);

    // Every shorter text is refused: a journal is whole or it is not one.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        UpdateJournal partial;
        EXPECT_FALSE(partial.Parse(whole.data(), cut)) << "cut after " << cut << " bytes";
    }
    // "done" is not a phase the parser accepts. afterTheEnd adds a file line after the end marker,
    // and that must be refused too.
    const std::string unknownPhase = "kit update journal 1\r\nphase done\r\nend\r\n";
    const std::string afterTheEnd = whole + "file 1 more.pac\r\n";
    for (const std::string& bad : {unknownPhase, afterTheEnd}) {
        UpdateJournal refused;
        EXPECT_FALSE(refused.Parse(bad.data(), bad.size())) << bad;
    }
}
