/*
 * OpenRecorder points a file extension at a test ProgID whose open command runs open_recorder.exe
 * on the file. It sets KIT_OPENED_LOG in this process's environment to a per-process log path, and
 * Opened reads back the lines found in that log. The destructor restores the extension's default
 * value, or removes what was added, then deletes the ProgID, the variable and the log.
 */
#include "tests/support/shell_associations.h"

#include <fstream>

#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/setup_failure.h"

namespace {

constexpr char kRecorderProgId[] = "KitTest.OpenRecorder";

std::string ReadDefaultValue(HKEY root, const std::string& path, bool* found) {
    // The zeroed buffer makes a failed read return an empty string; a value longer than the buffer
    // also fails and reports not found.
    char value[1024] = {};
    DWORD size = sizeof value;
    *found = RegGetValueA(root, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) ==
             ERROR_SUCCESS;
    return value;
}

void WriteDefaultValue(HKEY root, const std::string& path, const std::string& value) {
    HKEY key;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        Fail("cannot make " + path);
    }
    // The result of the write is not checked; only a failure to create the key stops the test.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}


}  // namespace

OpenRecorder::OpenRecorder(const std::string& extension) : extension_(extension) {
    // Whether the key and its default value existed decides which of the destructor's three
    // restores applies.
    hadKey_ = KeyExists(HKEY_CLASSES_ROOT, extension.c_str());
    previousProgId_ = ReadDefaultValue(HKEY_CLASSES_ROOT, extension, &hadProgId_);
    WriteDefaultValue(HKEY_CLASSES_ROOT, extension, kRecorderProgId);
    WriteDefaultValue(HKEY_CLASSES_ROOT, std::string(kRecorderProgId) + "\\shell\\open\\command",
                      "\"" + BesideThisProgram("open_recorder.exe") + "\" \"%1\"");
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The process id keeps concurrent test processes apart, and deleting first keeps stale lines
    // from counting.
    log_ = std::string(temp) + "kit_opened_" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(log_.c_str());
    SetEnvironmentVariableA("KIT_OPENED_LOG", log_.c_str());
}

OpenRecorder::~OpenRecorder() {
    // The old ProgID is written back when there was one; otherwise only the default value is
    // removed from a key that already existed, or the whole key is removed when it was made here.
    if (hadProgId_) {
        WriteDefaultValue(HKEY_CLASSES_ROOT, extension_, previousProgId_);
    } else if (hadKey_) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, extension_.c_str(), 0, KEY_ALL_ACCESS, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, nullptr);
            RegCloseKey(key);
        }
    } else {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, extension_.c_str());
    }
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kRecorderProgId);
    SetEnvironmentVariableA("KIT_OPENED_LOG", nullptr);
    DeleteFileA(log_.c_str());
}

std::vector<std::string> OpenRecorder::Opened(DWORD timeoutMs) const {
    std::vector<std::string> lines;
    DWORD start = GetTickCount();
    // The do-while reads the log at least once even with a zero timeout, and it rereads the whole
    // file on each pass. It returns as soon as any line is present, or returns empty when time
    // runs out.
    do {
        std::ifstream in(log_);
        std::string line;
        lines.clear();
        while (std::getline(in, line)) lines.push_back(line);
        if (!lines.empty()) break;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return lines;
}
