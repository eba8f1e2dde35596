/*
 * Keeps the installation record under HKLM out of a test's way and lets tests read and write its
 * values directly. RecordKeyGuard copies the maker's key into a fixed backup key and deletes it;
 * its destructor deletes what the test left and copies the backup back. Record paths pass through
 * ForRecordView, so under 32-bit programs they land under Wow6432Node. RecordKeyPath and
 * MakerKeyPath are computed once and reused.
 */
#include "tests/support/registry.h"

#include <algorithm>
#include <cstring>

#include "tests/support/programs.h"
#include "tests/support/setup_failure.h"
#include "title/profile.h"

bool KeyExists(HKEY root, const char* path) {
    HKEY key;
    // Any failure to open, including access denied, counts as the key being absent.
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

namespace {

// The backup path is used as written, in this process's view, even for 32-bit programs.
constexpr char kBackupKeyPath[] = "SOFTWARE\\KitTestBackup";

// Copies the tree at from (under HKLM) to to, replacing what was there.
void CopyTree(const char* from, const char* to) {
    // The target is deleted first so the copy replaces it rather than merging into it. A missing
    // source leaves the target deleted and returns without failing.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, to);
    HKEY source, target;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, from, 0, KEY_READ, &source) != ERROR_SUCCESS) return;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target,
                        nullptr) != ERROR_SUCCESS) {
        // The source handle is closed before Fail throws.
        RegCloseKey(source);
        Fail(std::string("cannot make ") + to);
    }
    LONG copied = RegCopyTreeA(source, nullptr, target);
    RegCloseKey(source);
    RegCloseKey(target);
    if (copied != ERROR_SUCCESS) Fail(std::string("cannot copy ") + from);
}

}  // namespace

std::string ForRecordView(const std::string& path) {
    static const char kSoftware[] = "SOFTWARE\\";
    const size_t prefix = sizeof kSoftware - 1;
    // The prefix test ignores case, and only 32-bit runs are changed: "SOFTWARE\Maker\Title"
    // becomes "SOFTWARE\Wow6432Node\Maker\Title", keeping the caller's spelling of SOFTWARE.
    if (!TestingThirtyTwoBitPrograms() || path.size() < prefix ||
        _strnicmp(path.c_str(), kSoftware, prefix) != 0) {
        return path;
    }
    // A 32-bit program's HKLM\SOFTWARE is this process's SOFTWARE\Wow6432Node.
    return path.substr(0, prefix) + "Wow6432Node\\" + path.substr(prefix);
}

const char* RecordKeyPath() {
    static const std::string path = ForRecordView(g_profileKeyPath);
    return path.c_str();
}

const char* MakerKeyPath() {
    static const std::string path = [] {
        const std::string record = g_profileKeyPath;
        // The maker's key is the record path cut at its last backslash: "SOFTWARE\Maker\Title"
        // gives "SOFTWARE\Maker", and that result then goes through ForRecordView.
        const size_t cut = record.rfind('\\');
        if (cut == std::string::npos) Fail("the record key " + record + " has no maker's key above it");
        return ForRecordView(record.substr(0, cut));
    }();
    return path.c_str();
}

RecordKeyGuard::RecordKeyGuard() {
    // With no maker's key nothing is backed up, and the destructor only deletes what the test
    // created.
    if (KeyExists(HKEY_LOCAL_MACHINE, MakerKeyPath())) {
        CopyTree(MakerKeyPath(), kBackupKeyPath);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
    }
}

RecordKeyGuard::~RecordKeyGuard() {
    // Deleting first keeps values the test added from mixing into the restored copy.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, MakerKeyPath());
    if (KeyExists(HKEY_LOCAL_MACHINE, kBackupKeyPath)) {
        CopyTree(kBackupKeyPath, MakerKeyPath());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kBackupKeyPath);
    }
}

bool RecordKeyExists(const char* path) {
    return KeyExists(HKEY_LOCAL_MACHINE, ForRecordView(path).c_str());
}

void PutRecordValue(const char* name, DWORD type, const void* data, DWORD bytes) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, RecordKeyPath(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        Fail("cannot make the record key");
    }
    // The type and byte count are passed through unchecked, so tests can store malformed values.
    LONG set = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
    RegCloseKey(key);
    if (set != ERROR_SUCCESS) Fail(std::string("cannot set ") + name);
}

void PutRecordText(const char* name, const std::string& text) {
    // The byte count includes the terminating zero.
    PutRecordValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void PutRecordNumber(const char* name, DWORD value) {
    PutRecordValue(name, REG_DWORD, &value, sizeof value);
}

bool GetRecordBytes(const char* name, std::vector<unsigned char>* bytes, DWORD* type) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordKeyPath(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD size = 0;
    // The first query only learns the size; the second fills the buffer, and the resize trims to
    // the size that call reports.
    LONG result = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        bytes->assign(size, 0);
        result = RegQueryValueExA(key, name, nullptr, type, bytes->data(), &size);
        bytes->resize(size);
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

std::string RecordText(const char* name) {
    std::vector<unsigned char> bytes;
    DWORD type = 0;
    if (!GetRecordBytes(name, &bytes, &type)) return std::string();
    // The text ends at the first zero byte, or at the end of the bytes when none is stored.
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0'));
}

DWORD StoredRecordBytes(const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordKeyPath(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    wchar_t wideName[256];
    // The name is converted through the ANSI code page, so the wide query reports the size as
    // stored, in bytes of UTF-16 for text.
    MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, 256);
    DWORD size = 0;
    // A missing value gives 0, the same as a missing key.
    if (RegQueryValueExW(key, wideName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) size = 0;
    RegCloseKey(key);
    return size;
}
