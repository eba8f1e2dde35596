/*
 * Unit tests of the engine's text and path rules. They cover bounded copying and joining that
 * refuse rather than cut, cutting and walking up paths, judging absolute folder paths, lead-byte
 * handling under a chosen table of lead-byte ranges, and the copy-size, megabyte and drive-kind
 * helpers. Paths are built from the profile's maker and folder, so the cases hold whatever bytes
 * those names contain. The first double-byte test relies on the ranges already in effect. The
 * later ones set them with UseLeadByteRanges, and FollowTheCodePageThePathsComeIn ends by putting
 * the 932 ranges back.
 */
#include "engine/text_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "title/profile.h"

namespace {

// The title's own names in the paths: whatever bytes they hold, the rules
// must take them whole.
const std::string kMaker = g_profileMaker;
const std::string kFolder = g_profileFolder;
// Built by concatenation, so that JoinPath's result in the joining test is checked against an
// independent spelling of the same folder.
const std::string kInstallFolder = "c:\\Program Files\\" + kMaker + "\\" + kFolder;

}  // namespace

TEST(CopyText, CopiesWhatFitsAndRefusesWhatDoesNot) {
    // An 8-byte field holds at most 7 characters and the terminator. An 8-character text is
    // refused, and the field is left empty, not holding a cut copy.
    char field[8];
    EXPECT_TRUE(CopyText(field, sizeof field, "1234567"));
    EXPECT_STREQ(field, "1234567");
    EXPECT_FALSE(CopyText(field, sizeof field, "12345678"));
    EXPECT_STREQ(field, "");
}

TEST(JoinPath, JoinsWithSingleBackslashes) {
    char path[260];
    ASSERT_TRUE(JoinPath(path, sizeof path, {"c:\\Program Files", g_profileMaker, g_profileFolder}));
    EXPECT_EQ(std::string(path), kInstallFolder);
    // The optional last argument is appended to the last component with no backslash before it,
    // giving "README.lnk".
    ASSERT_TRUE(JoinPath(path, sizeof path, {"c:\\group", "README"}, ".lnk"));
    EXPECT_STREQ(path, "c:\\group\\README.lnk");
}

TEST(JoinPath, RefusesAPathThatDoesNotFitInsteadOfCuttingIt) {
    char path[260];
    // 250 letters, a backslash and 8 characters make 259 bytes, which with the terminator exactly
    // fill the 260-byte buffer. One more character is refused.
    std::string folder(250, 'a');
    ASSERT_TRUE(JoinPath(path, sizeof path, {folder.c_str(), "12345678"}));  // 259 bytes
    EXPECT_EQ(std::string(path).size(), 259u);
    EXPECT_FALSE(JoinPath(path, sizeof path, {folder.c_str(), "123456789"}));
    EXPECT_STREQ(path, "");
    // The suffix counts toward the limit too: 250 + 1 + 4 + 6 bytes plus the terminator is 261,
    // one too many.
    EXPECT_FALSE(JoinPath(path, sizeof path, {folder.c_str(), "1234"}, ".lnk12"));
    EXPECT_STREQ(path, "");
}

TEST(CutAtLastBackslash, DropsTheLastComponent) {
    char path[] = "d:\\update\\update.exe";
    EXPECT_TRUE(CutAtLastBackslash(path));
    EXPECT_STREQ(path, "d:\\update");
    // With no backslash there is nothing to cut, so the result is false and the text stays as it
    // was.
    char bare[] = "update.exe";
    EXPECT_FALSE(CutAtLastBackslash(bare));
    EXPECT_STREQ(bare, "update.exe");
}

// The folders names are joined onto (the install base, a disc's root) lose
// the backslash that ends them: a drive root joins as "e:\name", not
// "e:\\name".
TEST(RemoveTrailingBackslash, LeavesADriveRootReadyForJoining) {
    // Each case carries its own __LINE__, so a failure's trace points at the case's row instead of
    // at the loop.
    struct Case { int line; const char* path; bool removed; const char* after; };
    const Case cases[] = {
        {__LINE__, "e:\\", true, "e:"},
        {__LINE__, "Q:\\", true, "Q:"},
        {__LINE__, "e:", false, "e:"},
        {__LINE__, "e:\\Games", false, "e:\\Games"},
        {__LINE__, "e:\\Games\\", true, "e:\\Games"},
        {__LINE__, "\\\\srv\\share\\", true, "\\\\srv\\share"},
        {__LINE__, "", false, ""},
    };
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.path);
        char path[32];
        strcpy(path, c.path);
        EXPECT_EQ(RemoveTrailingBackslash(path), c.removed);
        EXPECT_STREQ(path, c.after);
    }
}

TEST(ToParentFolder, WalksUpToTheDriveOrShareRootAndNoFurther) {
    struct Case { std::string path; bool moved; std::string parent; };
    // A first-level folder's parent keeps the root's backslash ("c:\"), while deeper parents lose
    // their trailing one. A share root, with or without its backslash, does not move, and neither
    // does anything shorter or relative. The function returns false in each of those cases.
    const Case cases[] = {
        {kInstallFolder, true, "c:\\Program Files\\" + kMaker},
        {"c:\\Program Files\\", true, "c:\\"},
        {"c:\\Program Files", true, "c:\\"},
        {"c:\\", false, "c:\\"},
        {"\\\\server\\share\\Games\\" + kMaker, true, "\\\\server\\share\\Games"},
        {"\\\\server\\share\\Games", true, "\\\\server\\share\\"},
        {"\\\\server\\share\\", false, "\\\\server\\share\\"},
        {"\\\\server\\share", false, "\\\\server\\share"},
        {"\\\\server", false, "\\\\server"},
        {"relative", false, "relative"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        char path[260];
        strcpy(path, c.path.c_str());
        EXPECT_EQ(ToParentFolder(path), c.moved) << c.path;
        EXPECT_EQ(std::string(path), c.parent) << c.path;
    }
}

TEST(IsAbsoluteFolderPath, OnlyADriveRootOrAShareNamesAVolume) {
    struct Case { std::string path; bool absolute; };
    // Only a drive-letter root "X:\" or a "\\server\share" prefix starts an absolute path. A
    // non-letter drive ("1:"), device paths and any component made wholly of dots are refused.
    // Dots inside a name, as in ".hidden" or "a..b", are allowed, and '/' also separates
    // components.
    const Case cases[] = {
        {kInstallFolder, true},
        {"D:\\", true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\Games", true},
        {"", false},
        {kMaker + "\\" + kFolder, false},
        {"\\Program Files", false},   // the current drive's root
        {"c:Games", false},            // the current folder of drive c:
        {"c:", false},
        {"1:\\Games", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\\\share", false},
        {"\\\\.\\c:\\Games", false},      // a device path
        {"\\\\?\\c:\\Games", false},
        // Components of dots lead elsewhere than they seem to.
        {kInstallFolder + "\\..\\..", false},
        {"c:\\Games\\.", false},
        {"c:\\Games/../" + kFolder, false},
        {"\\\\server\\share\\..", false},
        {"c:\\Games\\...", false},
        {"c:\\Games\\.hidden\\a..b", true},  // dots inside a name are a name
    };
    for (const Case& c : cases) EXPECT_EQ(IsAbsoluteFolderPath(c.path.c_str()), c.absolute) << c.path;
}

TEST(CutAtLastSeparator, TakesBackslashesAndSlashes) {
    const std::string folder = "c:\\" + kFolder;
    struct Case { std::string path; bool cut; std::string folder; };
    // Whichever separator comes last is cut at. In "\movie/movie01.mpg" that is the slash.
    const Case cases[] = {
        {folder + "\\movie/movie01.mpg", true, folder + "\\movie"},
        {folder + "\\pict.pac", true, folder},
        {"pict.pac", false, "pict.pac"},
    };
    for (const Case& c : cases) {
        char path[260];
        strcpy(path, c.path.c_str());
        EXPECT_EQ(CutAtLastSeparator(path), c.cut) << c.path;
        EXPECT_EQ(std::string(path), c.folder);
    }
}

// 表, ソ and 能 end in the byte 0x5C, the backslash; 年表 is "chronology".
// Every path rule takes them as the characters they are.
TEST(DoubleByteCharacters, AreNeverTakenForSeparators) {
    struct Case { const char* rule; std::string path; bool result; std::string after; };
    // The rule's name picks the function in the loop. Any name other than "cut", "trailing",
    // "parent" or "absolute" means CutAtLastSeparator. For "absolute" only the result is checked,
    // and the after field goes unused. In "\\srv表\share" the byte 0x5C inside 表 does not split the
    // server name. "\\表\" has no share name after its server, so it is refused. "ソ.." is not made
    // wholly of dots, so it is accepted.
    const Case cases[] = {
        {"cut", "C:\\Program Files\\年表", true, "C:\\Program Files"},
        {"cut", "C:\\年表\\ソフト", true, "C:\\年表"},
        {"cut", "年表", false, "年表"},
        {"cut", "C:\\能\\", true, "C:\\能"},
        {"cut separator", "C:\\表/ソ", true, "C:\\表"},
        {"cut separator", "C:\\表\\ソ", true, "C:\\表"},
        {"trailing", "C:\\Program Files\\年表", false, "C:\\Program Files\\年表"},
        {"trailing", "C:\\Program Files\\年表\\", true, "C:\\Program Files\\年表"},
        {"trailing", "C:\\", true, "C:"},
        {"parent", "C:\\年表", true, "C:\\"},
        {"parent", "C:\\年表\\データ", true, "C:\\年表"},
        {"parent", "C:\\年表\\", true, "C:\\"},
        {"parent", "\\\\サーバ\\共有\\年表", true, "\\\\サーバ\\共有\\"},
        {"absolute", "\\\\srv表\\share", true, ""},
        {"absolute", "\\\\表\\", false, ""},
        {"absolute", "c:\\ソ..\\Games", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.path);
        char path[260];
        strcpy(path, c.path.c_str());
        const std::string rule = c.rule;
        if (rule == "absolute") {
            EXPECT_EQ(IsAbsoluteFolderPath(path), c.result);
            continue;
        }
        const bool result = rule == "cut"         ? CutAtLastBackslash(path)
                            : rule == "trailing"  ? RemoveTrailingBackslash(path)
                            : rule == "parent"    ? ToParentFolder(path)
                                                  : CutAtLastSeparator(path);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(path), c.after);
    }
}

TEST(DoubleByteCharacters, FollowTheCodePageThePathsComeIn) {
    // Code page 1252 has no double-byte characters: é (0xE9), a lead byte
    // in 932, stands before a backslash in "Café\".
    const unsigned char none[kLeadByteRangeBytes] = {};
    // With no lead-byte ranges, 0xE9 is a character on its own, so the backslash after it is a
    // separator. A second cut then reaches "C:".
    UseLeadByteRanges(none);
    char path[] = "C:\\Caf\xe9\\Games";
    EXPECT_TRUE(CutAtLastBackslash(path));
    EXPECT_STREQ(path, "C:\\Caf\xe9");
    EXPECT_TRUE(CutAtLastBackslash(path));
    EXPECT_STREQ(path, "C:");
    const unsigned char japanese[kLeadByteRangeBytes] = {0x81, 0x9F, 0xE0, 0xFC};
    // Leaves the ranges of code page 932 in effect when the test ends. 0xA0 lies in the gap
    // between them.
    UseLeadByteRanges(japanese);
    EXPECT_TRUE(IsLeadByte('\x81'));
    EXPECT_FALSE(IsLeadByte('\xA0'));  // half-width katakana are one byte
}

namespace {

// First and last bytes of each range, as the cases below check: 0x81 to 0x9F and 0xE0 to 0xFC.
const unsigned char kJapaneseLeadBytes[kLeadByteRangeBytes] = {0x81, 0x9F, 0xE0, 0xFC};

}  // namespace

TEST(DoubleByteCharacters, EveryByteOfALeadRangeToItsLastAndNoneBeyond) {
    UseLeadByteRanges(kJapaneseLeadBytes);
    // Each range from its first byte to its last, and the bytes either side.
    struct Case { int line; unsigned char byte; bool lead; };
    // Each range's first and last bytes and their neighbours. 0x80, 0xA0, 0xDF and 0xFD lie
    // outside.
    const Case cases[] = {
        {__LINE__, 0x80, false}, {__LINE__, 0x81, true}, {__LINE__, 0x9F, true},
        {__LINE__, 0xA0, false}, {__LINE__, 0xDF, false}, {__LINE__, 0xE0, true},
        {__LINE__, 0xFC, true},  {__LINE__, 0xFD, false},
    };
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, "byte " + std::to_string(c.byte));
        EXPECT_EQ(IsLeadByte(static_cast<char>(c.byte)), c.lead);
        // Before a 0x5C the byte decides whether the path has a separator there.
        char path[] = "C:\\x?\\y";
        // The tested byte replaces the '?' at index 4, just before the backslash at index 5. If it
        // is a lead byte, that backslash is its trail byte, and the cut falls after "C:".
        // Otherwise the cut keeps the first five bytes, "C:\x" and the byte.
        path[4] = static_cast<char>(c.byte);
        const std::string folder(path, 5);
        EXPECT_TRUE(CutAtLastBackslash(path));
        EXPECT_EQ(std::string(path), c.lead ? "C:" : folder);
    }
}

TEST(DoubleByteCharacters, ALeadByteThatEndsTheTextStandsAlone) {
    UseLeadByteRanges(kJapaneseLeadBytes);
    // Behind the terminator lie bytes a scan that stepped past it would
    // take for the path's own: a backslash, and a component of dots.
    struct Case { int line; const char* rule; std::string bytes; bool result; std::string after; };
    // Each case's bytes go on past the first terminator. A lead byte just before the terminator
    // must not take it as its trail byte, so the scan ends there. The only separator seen is then
    // the one after "C:", and the "\.." behind the terminator never makes the path relative. In
    // the 0x95 cases the final backslash is a trail byte, so nothing is removed as a trailing
    // backslash.
    const Case cases[] = {
        {__LINE__, "cut", std::string("C:\\Games\x81\0\\\0", 12), true, "C:"},
        {__LINE__, "cut separator", std::string("C:\\Games\x81\0/\0", 12), true, "C:"},
        {__LINE__, "trailing", std::string("C:\\Games\x81\0\\\0", 12), false, "C:\\Games\x81"},
        {__LINE__, "absolute", std::string("c:\\Games\x81\0\\..\0", 14), true, ""},
        // A lead byte with its trail byte as the last character.
        {__LINE__, "cut", std::string("C:\\Games\x95\\\0\\\0", 13), true, "C:"},
        {__LINE__, "trailing", std::string("C:\\Games\x95\\\0\\\0", 13), false, "C:\\Games\x95\\"},
    };
    for (const Case& c : cases) {
        ::testing::ScopedTrace trace(__FILE__, c.line, c.rule);
        // A vector keeps the embedded terminators and the bytes behind them.
        // std::string(path.data()) then reads only up to the first terminator.
        std::vector<char> path(c.bytes.begin(), c.bytes.end());
        const std::string rule = c.rule;
        if (rule == "absolute") {
            EXPECT_EQ(IsAbsoluteFolderPath(path.data()), c.result);
            continue;
        }
        const bool result = rule == "cut"        ? CutAtLastBackslash(path.data())
                            : rule == "trailing" ? RemoveTrailingBackslash(path.data())
                                                 : CutAtLastSeparator(path.data());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(path.data()), c.after);
    }
}

TEST(CopySizeIsWrong, AllowsSixtyFourKibEitherWayWithoutWrapping) {
    struct Case { uint32_t source, destination; bool wrong; };
    // A difference of up to 65536 either way is accepted, and 65537 is refused. The cases at 0 and
    // 0xFFFFFFFF check that the comparison does not wrap around: 65536 to 0 passes, equal maximum
    // values pass, and maximum to 0 fails.
    const Case cases[] = {
        {200000, 200000, false},
        {200000, 200000 - 65536, false},   // exactly 64 KiB short passes
        {200000, 200000 - 65537, true},
        {200000, 200000 + 65536, false},
        {200000, 200000 + 65537, true},
        {70000, 0, true},
        {65536, 0, false},                 // no lower limit at or below 64 KiB
        {0, 65537, true},
        {0xFFFFFFFFu, 0xFFFFFFFFu, false}, // no wrap at the top of the range
        {0xFFFFFFFFu, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopySizeIsWrong(c.source, c.destination), c.wrong)
            << c.source << " -> " << c.destination;
    }
}

TEST(WholeMegabytes, DropsTheRemainderOfTheFullCount) {
    // 1048575 bytes is one short of 1 MiB and gives 0. 5 GiB gives 5 × 1024 = 5120, which needs
    // more than 32 bits of input. 2^52 + 3·2^20 bytes is 2^32 + 3 MiB, and only the low 32 bits of
    // that count, 3, are returned.
    EXPECT_EQ(WholeMegabytes(1048575), 0u);
    EXPECT_EQ(WholeMegabytes(2100ull * 1048576), 2100u);
    EXPECT_EQ(WholeMegabytes(5ull << 30), 5120u);              // above 4 GiB
    EXPECT_EQ(WholeMegabytes((1ull << 52) + (3ull << 20)), 3u); // low 32 bits of the quotient
}

TEST(DriveKindCode, MapsEveryDriveType) {
    // The GetDriveType values 0 to 7 and the largest unsigned value. Reading the two arrays
    // position by position: 2 maps to 3, 3 to 1, 4 to 5, 5 to 2 and 6 to 4, and every other value
    // maps to 0.
    const unsigned types[] = {0, 1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFFu};
    const int32_t codes[] = {0, 0, 3, 1, 5, 2, 4, 0, 0};
    for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) {
        EXPECT_EQ(DriveKindCode(types[i]), codes[i]) << types[i];
    }
}
