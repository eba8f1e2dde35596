/*
 * Locates the programs under test from environment variables and starts each one either directly,
 * with this process's code page, or through Wine's loader with the Western variables. It finds a
 * program's hidden main window by process and window class, and it checks that close and logoff
 * requests sent to that window are refused. Under KIT_PROGRAM_BITS=32, a static initializer raises
 * the shared default wait before any test runs.
 */
#include "tests/support/programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/files.h"
#include "tests/support/setup_failure.h"
#include "title/profile.h"

bool TestingThirtyTwoBitPrograms() {
    const char* bits = getenv("KIT_PROGRAM_BITS");
    // Only the exact value "32" counts; "32bit" or "64" do not.
    return bits != nullptr && strcmp(bits, "32") == 0;
}

namespace {

// A folder a variable names: a Unix one through Wine's drive z:, the Unix
// root; without the variable, the folder beside this program.
std::string FolderNamedBy(const char* variable, const std::string& otherwise) {
    const char* folder = getenv(variable);
    if (folder == nullptr || folder[0] == '\0') return otherwise;
    std::string path = folder;
    // A path beginning with '/' is taken as Unix: "/opt/kit" becomes "z:\opt\kit". Any other value
    // is returned as given.
    if (path[0] == '/') {
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        path = "z:" + path;
    }
    return path;
}

}  // namespace

std::string ProgramUnderTest(const char* name) {
    return FolderNamedBy("KIT_PROGRAMS_DIR", ProgramFolder()) + "\\" + name;
}

std::string PlantedDll(const char* name) {
    return FolderNamedBy("KIT_PLANTED_DIR", BesideThisProgram("planted")) + "\\" + name;
}

std::string WineLoader() {
    const char* loader = getenv("KIT_WINE_LOADER");
    // An absolute Unix path is required; Fail throws, so the return is reached only with one.
    if (loader == nullptr || loader[0] != '/') Fail("KIT_WINE_LOADER is not set; run through scripts/wine-run.sh");
    return loader;
}

const std::vector<std::string>& WesternCodePage() {
    static const std::vector<std::string> variables = {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"};
    return variables;
}

const char* CodePageName(ProgramCodePage page) {
    return page == ProgramCodePage::kJapanese ? "CodePage932" : "CodePage1252";
}

std::ostream& operator<<(std::ostream& out, ProgramCodePage page) {
    return out << CodePageName(page);
}

RunningProgram* StartProgram(const std::string& path, const std::string& folder,
                             ProgramCodePage page) {
    // The Japanese case uses the plain constructor, so the program inherits this process's
    // environment and code page.
    if (page == ProgramCodePage::kJapanese) return new RunningProgram(path, folder);
    return new RunningProgram(path, folder, WineLoader(), WesternCodePage());
}

namespace {

struct HiddenWindowSearch {
    DWORD processId;
    HWND found;
};

// The EnumWindows callback returns FALSE on the first window matching both process and class,
// which stops the enumeration.
BOOL CALLBACK TakeHiddenMainWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<HiddenWindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner != search->processId || strcmp(className, g_windowClassName) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND HiddenMainWindow(DWORD processId) {
    HiddenWindowSearch search = {processId, nullptr};
    // found stays nullptr when no top-level window matches.
    EnumWindows(TakeHiddenMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void ExpectCloseAndLogoffRefused(int line, DWORD processId, HWND dialog) {
    ::testing::ScopedTrace trace(__FILE__, line, "close and logoff sent here");
    HWND hidden = HiddenMainWindow(processId);
    ASSERT_NE(hidden, nullptr);
    DWORD_PTR answer = 0;
    // The close is given up to ten seconds; the check that follows requires the hidden window to
    // still exist afterwards.
    SendMessageTimeoutW(hidden, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    EXPECT_TRUE(IsWindow(hidden)) << "closed from outside while files were written";
    for (HWND window : {hidden, dialog}) {
        // Reset for each window so that the 0 expected must come from this window's own reply.
        answer = 1;
        // A zero return means the message was not delivered within the timeout, and the test stops
        // there.
        ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                      SMTO_ABORTIFHUNG, 10000, &answer), 0);
        EXPECT_EQ(answer, 0u) << "the end of the session was allowed while files were written";
    }
}

namespace {

// The 32-bit programs run under qemu: a step that takes a second here can
// take ten there.
const bool kWaitsSized = [] {
    // g_defaultWaitMs is changed here at static initialization; WaitUntil's default argument reads
    // it at each call, so it sees 90000.
    if (TestingThirtyTwoBitPrograms()) g_defaultWaitMs = 90000;
    return true;
}();

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // The condition is checked before the clock, so one that already holds returns true even with
    // a zero timeout.
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
    return true;
}
