// Platform-independent rules for the engine's fixed-size texts, paths and
// numbers. Every copy into a fixed buffer goes through these, so a text that
// does not fit is refused instead of overrunning or being cut into another.
#ifndef ENGINE_TEXT_RULES_H
#define ENGINE_TEXT_RULES_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Sizes of the engine's fixed texts.
constexpr size_t kTextBytes = 260;      // a path or name field: 259 bytes of text
constexpr size_t kLongTextBytes = 1024;

// Every text is formatted with wsprintfA, which never writes more than 1024
// bytes: each buffer it writes into has that size, so none can overflow.
using FormattedText = char[kLongTextBytes];

// Copies src with its terminator when it fits dstSize bytes; otherwise dst
// becomes the empty text and the result is false.
bool CopyText(char* dst, size_t dstSize, const char* src);

// Joins the parts with single backslashes ("%s\%s", "%s\%s\%s") and appends
// suffix. When the whole does not fit, out becomes empty and the result is
// false: a path is never cut short into a different path.
bool JoinPath(char* out, size_t outSize, std::initializer_list<const char*> parts,
              const char* suffix = "");

// Paths are scanned character by character, never byte by byte: in code
// page 932 the second byte of 表, ソ and 能 is 0x5C, the backslash. A lead
// byte and the byte after it are one character.
constexpr size_t kLeadByteRangeBytes = 12;  // CPINFO::LeadByte
// The lead bytes of the ANSI code page paths come in, as CPINFO gives them:
// (first, last) pairs ended by a zero pair, at most 12 bytes. Until it is
// called, code page 932's (0x81-0x9F, 0xE0-0xFC).
void UseLeadByteRanges(const unsigned char* ranges);
bool IsLeadByte(char byte);
// The character after the one at text (which is not the terminator).
const char* NextChar(const char* text);

// Ends the text at its last backslash (the backslash is removed). False, and
// the text unchanged, when it holds none.
bool CutAtLastBackslash(char* path);

// Removes one backslash that ends the text (a character, not a trail
// byte). False, and the text unchanged, when it ends otherwise. A folder
// that names are joined onto goes through this: a drive root "e:\" becomes
// "e:", which joins as "e:\name".
bool RemoveTrailingBackslash(char* path);

// Turns a folder path into the folder above it, keeping a root's backslash
// ("c:\a\b" -> "c:\a" -> "c:\"; "\\srv\share\a" -> "\\srv\share\"). False
// when there is nothing above: a drive or share root is never left for
// another volume.
bool ToParentFolder(char* path);

// True for a folder path that names its volume and says where on it
// without a detour: a drive letter, a colon and a backslash ("c:\..."), or
// a share ("\\server\share" and below), with no component that is only
// dots ("." or ".."). Relative, drive-relative and empty paths, and device
// paths ("\\.\", "\\?\"), are not.
bool IsAbsoluteFolderPath(const char* path);

// The separators a file name may carry: the backslash and, as in the
// install list's subfolder entries ("movie/movie01.mpg"), the slash.
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Ends a path at its last separator (backslash or slash), dropping it: the
// folder that holds the named file. False, and the text unchanged, when it
// holds none.
bool CutAtLastSeparator(char* path);

// True when a copied file's size is off from its source's by more than the
// 64 KiB tolerance (computed without 32-bit wrap-around).
bool CopySizeIsWrong(uint32_t sourceBytes, uint32_t destinationBytes);

constexpr uint32_t kCopySizeTolerance = 65536;

// Whole megabytes (units of 1,048,576 bytes) of a 64-bit byte count, as the
// low 32 bits of the quotient.
uint32_t WholeMegabytes(uint64_t bytes);

// The engine's drive kind code for a GetDriveTypeA result:
// 1 fixed, 2 CD-ROM, 3 removable, 4 RAM disk, 5 network, 0 anything else.
int32_t DriveKindCode(unsigned int driveType);

constexpr int32_t kDriveKindCdrom = 2;

#endif
