// The installation record for the tests: the maker's key taken out of the
// way for a test and put back, the record's values written and read
// directly, in the registry view of the programs under test.
#ifndef TESTS_SUPPORT_REGISTRY_H
#define TESTS_SUPPORT_REGISTRY_H

#include <windows.h>

#include <string>
#include <vector>

bool KeyExists(HKEY root, const char* path);

// Takes the maker's key above the record (under HKLM) out of the way for the
// test and puts it back afterwards, so every test starts with no record and
// the prefix ends as it was.
class RecordKeyGuard {
public:
    RecordKeyGuard();
    ~RecordKeyGuard();
    RecordKeyGuard(const RecordKeyGuard&) = delete;
    RecordKeyGuard& operator=(const RecordKeyGuard&) = delete;
};

// The maker's key: the profile's record key up to its last backslash.
const char* MakerKeyPath();
// The record key where the programs under test keep it.
const char* RecordKeyPath();
// A path under HKLM as the programs under test see it: for 32-bit programs
// (TestingThirtyTwoBitPrograms) their SOFTWARE is the registry's 32-bit
// view, and every record helper here works there.
std::string ForRecordView(const std::string& path);

// Raw access to the record key for setting up and checking states.
bool RecordKeyExists(const char* path);
void PutRecordValue(const char* name, DWORD type, const void* data, DWORD bytes);
void PutRecordText(const char* name, const std::string& text);  // text + its zero
void PutRecordNumber(const char* name, DWORD value);
// The value's stored bytes as an ANSI reader gets them; false when missing.
bool GetRecordBytes(const char* name, std::vector<unsigned char>* bytes, DWORD* type);
// A text value of the record as an ANSI reader gets it; empty when missing.
std::string RecordText(const char* name);
// How many bytes the registry holds for the value. Text written through the
// ANSI functions is held as UTF-16: two bytes for each ASCII byte written.
DWORD StoredRecordBytes(const char* name);

#endif
