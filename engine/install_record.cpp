// The installation record: a key under HKEY_LOCAL_MACHINE with the values
// "Dir", "CD" and "InstType", shared with the kit's setup program.
#include "engine/setup_engine.h"

#include <cstring>

#include "engine/debug_log.h"
#include "engine/program_folder.h"
#include "engine/seams.h"
#include "engine/text_rules.h"
#include "title/profile.h"

namespace {

// A text value is stored as the text, its terminator and the field's next
// byte (length + 2), but never reaches past the 260-byte field.
DWORD StoredTextBytes(const char* field) {
    size_t bytes = strlen(field) + 2;
    return static_cast<DWORD>(bytes < kTextBytes ? bytes : kTextBytes);
}

}  // namespace

void SetupEngine::CloseRecordKey() {
    if (registryKey != nullptr) {
        RegCloseKey(registryKey);
        registryKey = nullptr;
    }
}

bool SetupEngine::OpenRecordKey(const char* subkey) {
    CloseRecordKey();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return false;
    }
    registryKey = key;
    return true;
}

bool SetupEngine::CreateRecordKey(const char* subkey) {
    CloseRecordKey();
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS) {
        return false;
    }
    registryKey = key;
    return true;
}

bool SetupEngine::SetRecordValue(const char* name, DWORD type, const void* data, DWORD bytes) {
    if (RegSetValueExA(registryKey, name, 0, type, static_cast<const BYTE*>(data), bytes) !=
        ERROR_SUCCESS) {
        CloseRecordKey();
        return false;
    }
    return true;
}

bool SetupEngine::GetRecordValue(const char* name, DWORD type, void* buffer, DWORD bufferBytes) {
    DWORD valueType = type;
    DWORD size = bufferBytes;
    if (RegQueryValueExA(registryKey, name, nullptr, &valueType, static_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS) {
        CloseRecordKey();
        return false;
    }
    return true;
}

bool SetupEngine::DeleteRecordKey(const char* subkey) {
    return RegDeleteKeyA(HKEY_LOCAL_MACHINE, subkey) == ERROR_SUCCESS;
}

bool SetupEngine::HasRecordKey() const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, g_profileKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

bool SetupEngine::WriteInstallRecord() {
    if (!CreateRecordKey(g_profileKeyPath)) return false;
    DebugLog("create <%s>", g_profileKeyPath);
    if (!SetRecordValue("Dir", REG_SZ, installDir, StoredTextBytes(installDir))) return false;
    DebugLog("Dir <%s>", installDir);
    if (!SetRecordValue("CD", REG_SZ, sourceDir, StoredTextBytes(sourceDir))) return false;
    DebugLog("CD <%s>", sourceDir);
    if (!SetRecordValue("InstType", REG_DWORD, &installType, sizeof installType)) return false;
    DebugLog("InstType <%d>", installType);
    CloseRecordKey();
    return true;
}

namespace {

// A folder of the record, as it was written, as an ANSI path that names it:
// spelled in this code page, or by its short names, never by look-alike
// letters. The field is left empty when neither works.
RecordFolder NameRecordFolder(const wchar_t* value, char* field, size_t fieldBytes) {
    if (AnsiFromWide(value, field, fieldBytes)) return RecordFolder::kNamed;
    wchar_t shortName[kTextBytes];
    const DWORD length = g_shortPathName(value, shortName, kTextBytes);
    if (length > 0 && length < kTextBytes && AnsiFromWide(shortName, field, fieldBytes)) {
        return RecordFolder::kNamed;
    }
    field[0] = '\0';
    const DWORD attributes = GetFileAttributesW(value);
    const DWORD error = GetLastError();
    return attributes == INVALID_FILE_ATTRIBUTES &&
                   (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
               ? RecordFolder::kGone
               : RecordFolder::kUnnamed;
}

// Reads a folder value in UTF-16. False when it is missing, is no text or
// does not fit a field.
bool ReadFolderValue(HKEY key, const wchar_t* name, char* field, size_t fieldBytes,
                     RecordFolder* naming) {
    // A field's 260 bytes stand for at most 260 characters; one more for a
    // terminator the value may lack.
    wchar_t value[kTextBytes + 1] = {};
    DWORD type = 0;
    DWORD bytes = kTextBytes * sizeof(wchar_t);
    field[0] = '\0';
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    *naming = NameRecordFolder(value, field, fieldBytes);
    return true;
}

}  // namespace

bool SetupEngine::ReadInstallRecord() {
    if (!OpenRecordKey(g_profileKeyPath)) return false;
    DebugLog("open <%s>", g_profileKeyPath);
    // The update writes into this folder and the uninstall deletes from it:
    // an empty or relative one would mean wherever the program happens to
    // run, so such a record counts as no record.
    // Both folders are read as they were written: a record made on a
    // Windows of another code page names the same folders here.
    char dir[kTextBytes];
    RecordFolder dirNaming = RecordFolder::kNamed;
    if (!ReadFolderValue(registryKey, L"Dir", dir, sizeof dir, &dirNaming) ||
        (dirNaming == RecordFolder::kNamed && !IsAbsoluteFolderPath(dir))) {
        CloseRecordKey();
        return false;
    }
    installDirNaming = dirNaming;
    memcpy(installDir, dir, sizeof dir);
    DebugLog("Dir <%s>", installDir);
    char cd[kTextBytes];
    RecordFolder cdNaming = RecordFolder::kNamed;  // one that cannot be named is no source
    if (!ReadFolderValue(registryKey, L"CD", cd, sizeof cd, &cdNaming)) {
        CloseRecordKey();
        return false;
    }
    memcpy(sourceDir, cd, sizeof cd);
    DebugLog("CD <%s>", sourceDir);
    if (!GetRecordValue("InstType", REG_DWORD, &installType, sizeof installType)) return false;
    DebugLog("InstType <%d>", installType);
    CloseRecordKey();
    return true;
}
