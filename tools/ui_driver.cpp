/*
 * Implements the window-driving helpers: dialogs are found by enumerating top-level windows
 * through a shared WindowSearch filter, and message boxes are recognised and read by class and
 * control id. RunningProgram starts a program directly or through Wine's loader, holds its process
 * handle and ends it on destruction. WaitForDialog polls ProcessDialogs until the test's predicate
 * accepts a window. MessageBoxCatcher keeps its hook, answer queue and caught boxes in file-scope
 * globals, so a second catcher constructed while one lives clears the first's records and replaces
 * its hook handle.
 */
#include "tools/ui_driver.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <deque>

DWORD g_defaultWaitMs = 20000;

namespace {

// IsMessageBox counts a #32770 dialog as a message box only when it has a child with this id, and
// ReadMessageBox takes the box's text from that child.
constexpr int kMessageBoxTextId = 0xFFFF;

// The box's icon: the static control drawn as an icon (its id differs
// between Windows and Wine).
HWND IconControl(HWND box) {
    // Walks only direct children in z-order and returns the first Static with the icon style; null
    // when the box has none.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassNameA(child, name, sizeof name);
        LONG style = GetWindowLongA(child, GWL_STYLE);
        if (lstrcmpiA(name, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) return child;
    }
    return nullptr;
}

}  // namespace

std::string WindowText(HWND window) {
    // Zero-filled so a failed read yields an empty string; longer texts are cut to 2047
    // characters.
    char text[2048] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ControlText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

bool IsDialogWindow(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return std::string(name) == "#32770";
}

bool IsMessageBox(HWND window) {
    return IsDialogWindow(window) && GetDlgItem(window, kMessageBoxTextId) != nullptr;
}

// When no icon control is found, hasIcon, warningIcon and questionIcon keep their false defaults.
BoxInfo ReadMessageBox(HWND box) {
    BoxInfo info;
    info.window = box;
    info.caption = WindowText(box);
    info.text = ControlText(box, kMessageBoxTextId);
    info.owner = GetWindow(box, GW_OWNER);
    HWND iconControl = IconControl(box);
    if (iconControl != nullptr) {
        HICON icon = reinterpret_cast<HICON>(SendMessageA(iconControl, STM_GETICON, 0, 0));
        // A handle alone is not enough: the control must also carry its own visible style.
        info.hasIcon = icon != nullptr && (GetWindowLongA(iconControl, GWL_STYLE) & WS_VISIBLE);
        info.warningIcon = icon == LoadIconA(nullptr, IDI_WARNING);
        info.questionIcon = icon == LoadIconA(nullptr, IDI_QUESTION);
    }
    // Ids and texts are pushed together, so buttons[i] and buttonTexts[i] always describe the same
    // button, in child z-order.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassNameA(child, name, sizeof name);
        // The box may not be shown yet (a hook sees it before it is), so
        // a button's own visible style counts, not the parent's state.
        if (lstrcmpiA(name, "Button") == 0 && (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) {
            info.buttons.push_back(GetDlgCtrlID(child));
            info.buttonTexts.push_back(WindowText(child));
        }
    }
    return info;
}

namespace {

// A process's top-level windows: every one, or only its shown dialogs.
struct WindowSearch {
    DWORD processId;
    // False only for Describe, which lists every top-level window of the process whatever its
    // class or visibility.
    bool shownDialogsOnly;
    std::vector<HWND> found;
};

// Always returns TRUE so EnumWindows goes through every top-level window; windows of other
// processes are skipped.
BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) return TRUE;
    if (!search->shownDialogsOnly || (IsDialogWindow(window) && IsWindowVisible(window))) {
        search->found.push_back(window);
    }
    return TRUE;
}

}  // namespace

std::vector<HWND> ProcessDialogs(DWORD processId) {
    WindowSearch search{processId, true, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The do-while checks at least once even for a zero timeout, and the unsigned subtraction survives
// tick wrap: start 0xFFFFFF00 and now 0x100 give 0x200, i.e. 512 ms elapsed.
HWND WaitForDialog(DWORD processId, const std::function<bool(HWND)>& accept, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    do {
        for (HWND window : ProcessDialogs(processId)) {
            if (accept(window)) return window;
        }
        Sleep(20);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs) {
    return WaitForDialog(processId, IsMessageBox, timeoutMs);
}

void PressButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    PostMessageA(button, BM_CLICK, 0, 0);
}

// Sends what a click on that button would send (its id, BN_CLICKED, its handle); posted, so from
// inside CatchBoxes it is handled once the box's own message loop runs.
void AnswerBox(HWND box, int answer) {
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
}

RunningProgram::RunningProgram(const std::string& path, const std::string& folder) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // The path is quoted so a space in it cannot split the first argument; CreateProcess may write
    // into the command line, hence a mutable buffer.
    std::string commandLine = "\"" + path + "\"";
    if (!CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process_)) {
        startError_ = GetLastError();
        // Cleared so Started() reports false and the destructor has no handle to close.
        process_ = {};
    }
}

RunningProgram::RunningProgram(const std::wstring& path, const std::wstring& folder) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + path + L"\"";
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process_)) {
        startError_ = GetLastError();
        process_ = {};
    }
}

namespace {

std::vector<DWORD> ProcessesNamed(const std::string& name) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, name.c_str()) == 0) found.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

RunningProgram::RunningProgram(const std::string& path, const std::string& folder,
                               const std::string& wineLoader,
                               const std::vector<std::string>& unixVariables) {
    // Wine runs a Unix program (here env(1), which sets the variables and
    // starts the loader) and returns no handle for it: the Windows process
    // it starts is found by its name among those that were not there
    // before. Variables named WINE... would not pass through the
    // environment Wine hands a Unix program.
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    // Ids already running under this name are remembered so an older copy is never taken for the
    // new one.
    const std::vector<DWORD> before = ProcessesNamed(name);
    std::string commandLine = "/usr/bin/env";
    for (const std::string& variable : unixVariables) commandLine += " \"" + variable + "\"";
    commandLine += " \"" + wineLoader + "\" \"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION unixProcess = {};
    if (!CreateProcessA("Z:\\usr\\bin\\env", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &unixProcess)) {
        startError_ = GetLastError();
        return;
    }
    // Neither env's handle is kept; process_.hThread stays null, so the destructor closes only the
    // process handle opened below.
    if (unixProcess.hThread != nullptr) CloseHandle(unixProcess.hThread);
    if (unixProcess.hProcess != nullptr) CloseHandle(unixProcess.hProcess);
    const DWORD start = GetTickCount();
    // Polls every 20 ms for up to 60 s; the first new id that can be opened is taken, and one that
    // cannot be opened is retried on the next pass.
    while (GetTickCount() - start < 60000) {
        for (DWORD id : ProcessesNamed(name)) {
            if (std::find(before.begin(), before.end(), id) != before.end()) continue;
            HANDLE process = OpenProcess(
                SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
            if (process == nullptr) continue;
            process_.hProcess = process;
            process_.dwProcessId = id;
            return;
        }
        Sleep(20);
    }
    startError_ = ERROR_TIMEOUT;  // the loader never started it
}

namespace {

// Converts ANSI to UTF-16 and then to UTF-8; 6144 bytes allow three UTF-8 bytes per UTF-16 unit.
// If either step fails, such as for text beyond 2047 wide characters, the ANSI text is returned
// unchanged.
std::string Utf8FromAnsi(const std::string& ansi) {
    wchar_t wide[2048];
    char utf8[6144];
    if (MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, 2048) == 0 ||
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr) == 0) {
        return ansi;
    }
    return utf8;
}

// Thread count comes from a system-wide snapshot filtered by owner id; it reads zero when the
// snapshot cannot be taken.
std::string ProcessState(HANDLE process, DWORD processId) {
    DWORD code = 0;
    if (process == nullptr || !GetExitCodeProcess(process, &code)) return "is in an unknown state";
    if (code != STILL_ACTIVE) return "has ended with exit code " + std::to_string(code);
    size_t threads = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID == processId) ++threads;
        }
        CloseHandle(snapshot);
    }
    return "is still running, with " + std::to_string(threads) + " thread(s)";
}

}  // namespace

// Blocks the caller for three seconds between the two state readings, so it suits only a failure
// report.
std::string RunningProgram::Describe() const {
    if (!Started()) return "the program did not start (error " + std::to_string(startError_) + ")";
    std::string text = "the program " + ProcessState(process_.hProcess, process_.dwProcessId);
    WindowSearch search{process_.dwProcessId, false, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    text += "; its top-level windows:";
    if (search.found.empty()) text += " none";
    for (HWND window : search.found) {
        char className[64] = {};
        GetClassNameA(window, className, sizeof className);
        text += std::string("\n  [") + className + "] \"" + Utf8FromAnsi(WindowText(window)) + "\"";
        if (IsMessageBox(window)) text += " saying \"" + Utf8FromAnsi(ReadMessageBox(window).text) + "\"";
        text += IsWindowVisible(window) ? " shown" : " hidden";
        if (!IsWindowEnabled(window)) text += ", disabled";
    }
    Sleep(3000);
    return text + "\nthree seconds later it " + ProcessState(process_.hProcess, process_.dwProcessId);
}

// A zero-timeout wait tells whether the process still runs; only then is it terminated, with up to
// five seconds for it to end before the handles close.
RunningProgram::~RunningProgram() {
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    if (process_.hThread != nullptr) CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

// A wait that fails, as for a program that never started, also yields STILL_ACTIVE, and so does a
// program whose real exit code is that value.
DWORD RunningProgram::WaitForExit(DWORD timeoutMs) {
    if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

// ---- boxes on the test's own thread ------------------------------------------

namespace {

HHOOK g_catcherHook = nullptr;
int g_defaultAnswer = IDOK;
std::deque<int> g_queuedAnswers;
std::vector<BoxInfo> g_caughtBoxes;

LRESULT CALLBACK CatchBoxes(int code, WPARAM wParam, LPARAM lParam) {
    // HCBT_ACTIVATE arrives before the box is activated, which is why ReadMessageBox judges
    // buttons by their own visible style. The next queued answer is used first, then the default.
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (IsMessageBox(window)) {
            g_caughtBoxes.push_back(ReadMessageBox(window));
            int answer = g_defaultAnswer;
            if (!g_queuedAnswers.empty()) {
                answer = g_queuedAnswers.front();
                g_queuedAnswers.pop_front();
            }
            AnswerBox(window, answer);
        }
    }
    // Always passes the event on, whether or not a box was answered.
    return CallNextHookEx(g_catcherHook, code, wParam, lParam);
}

}  // namespace

MessageBoxCatcher::MessageBoxCatcher(int answer) {
    g_defaultAnswer = answer;
    g_queuedAnswers.clear();
    g_caughtBoxes.clear();
    // A null module with the current thread's id hooks this thread only, so boxes of other threads
    // and processes are not caught.
    g_catcherHook = SetWindowsHookExA(WH_CBT, CatchBoxes, nullptr, GetCurrentThreadId());
}

MessageBoxCatcher::~MessageBoxCatcher() {
    UnhookWindowsHookEx(g_catcherHook);
    g_catcherHook = nullptr;
}

// Replaces any answers still queued rather than appending to them.
void MessageBoxCatcher::QueueAnswers(std::vector<int> answers) {
    g_queuedAnswers.assign(answers.begin(), answers.end());
}

const std::vector<BoxInfo>& MessageBoxCatcher::Boxes() const { return g_caughtBoxes; }
